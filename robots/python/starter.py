#!/usr/bin/env python3
"""Starter robot for Quarlow, in Python with the standard library only.

It speaks the robot protocol (docs/robot-protocol.md) on its standard input and output: it
greets, then answers each request with one line. It steps to the neighbouring column whose
top three point blocks are worth most, never onto a hazard, and digs up to three cells.
Copy this file and change decide() and mine().
"""

import json
import random
import sys

STEPS = ((0, 0, 0), (1, 0, 1), (-1, 0, 2), (0, 1, 3), (0, -1, 4))  # dx, dy, move
rng = random.Random()


def top_points(cells, blocks):
    """The sum of the first `blocks` point blocks from the top of a column."""
    points = [cell for cell in reversed(cells) if cell > 0]
    return sum(points[:blocks])


def decide(request):
    me, columns = request["you"], request["columns"]
    best_move, best_worth = 0, -1
    for dx, dy, move in STEPS:
        x, y = me["x"] + dx, me["y"] + dy
        if not (0 <= x < len(columns) and 0 <= y < len(columns[0])):
            continue
        cells = columns[x][y]
        if cells and cells[-1] < 0:
            continue  # a hazard on top: never step onto it
        worth = top_points(cells, 3)
        if worth > best_worth:
            best_move, best_worth = move, worth
    if best_worth <= 0:
        return rng.choice((1, 2, 3, 4))  # nothing near: wander (clamped at the edges)
    return best_move


def mine(request):
    return {"action": "dig", "limit": 3}


def send(message):
    sys.stdout.write(json.dumps(message) + "\n")
    sys.stdout.flush()


def main():
    send({"type": "hello", "protocol": 1, "name": "PyStarter"})
    for line in sys.stdin:
        message = json.loads(line)
        kind = message.get("type")
        if kind == "start":
            rng.seed(int(message["seed"]))  # the game's seed for this seat: replays exactly
        elif kind == "decide":
            send({"move": decide(message)})
        elif kind == "mine":
            send(mine(message))
        # "end" and message types of newer games need no answer


if __name__ == "__main__":
    main()
