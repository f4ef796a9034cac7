#!/usr/bin/env python3
"""Starter robot for Quarlow, in Python with the standard library only.

It speaks the robot protocol (docs/robot-protocol.md) through quarlow_robot.py, which lies
beside it: it steps to the neighbouring column whose top three point blocks are worth most,
never onto a hazard, and digs up to three cells. Copy this folder and change decide() and
mine().
"""

import random

import quarlow_robot as q

rng = random.Random()


def start(game: q.Start) -> None:
    rng.seed(game.seed)  # the game's seed for this seat: a seeded game replays exactly


def decide(request: q.Request) -> int:
    me = request.you
    best_move, best_worth = q.STAY, -1
    for dx, dy, move in q.STEPS:
        x, y = me.x + dx, me.y + dy
        if not request.inside(x, y):
            continue
        cells = request.column(x, y)
        if q.hazard_on_top(cells) is not None:
            continue  # never step onto a hazard
        worth = q.top_positive_sum(cells, 3)
        if worth > best_worth:
            best_move, best_worth = move, worth
    if best_worth <= 0:
        move = rng.choice((q.RIGHT, q.LEFT, q.DOWN, q.UP))
        q.log("nothing worth digging next to", (me.x, me.y), "- wandering", q.DIRECTION_NAMES[move])
        return move  # clamped at the edges
    return best_move


def mine(request: q.Request) -> dict:
    return q.dig(3)


if __name__ == "__main__":
    q.run("PyStarter", decide, mine, start=start)
