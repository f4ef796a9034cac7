"""The protocol loop and the world queries the ported strategies share.

Standard library only. A port calls run(name, decide, mine): decide(request) returns a
direction code, mine(request) returns the mining reply as a dict.
"""

import json
import sys

# Candidate steps in tie-breaking order: (dx, dy, direction code).
STEPS = ((0, 0, 0), (1, 0, 1), (-1, 0, 2), (0, 1, 3), (0, -1, 4))


def run(name, decide, mine):
    send({"type": "hello", "protocol": 1, "name": name})
    for line in sys.stdin:
        message = json.loads(line)
        kind = message.get("type")
        if kind == "decide":
            send({"move": decide(message)})
        elif kind == "mine":
            send(mine(message))
        # start, end and anything newer need no reply


def send(message):
    sys.stdout.write(json.dumps(message, separators=(",", ":")) + "\n")
    sys.stdout.flush()


def column(request, x, y):
    return request["columns"][x][y]


def inside(request, x, y):
    columns = request["columns"]
    return 0 <= x < len(columns) and 0 <= y < len(columns[0])


def surface_value(cells):
    return cells[-1] if cells else 0


def top_positive_sum(cells, blocks):
    total = 0
    count = 0
    for cell in reversed(cells):
        if count == blocks:
            break
        if cell > 0:
            total += cell
            count += 1
    return total


def positive_average(cells):
    points = [cell for cell in cells if cell > 0]
    return sum(points) / len(points) if points else 0.0


def best_step(request, start, value):
    """The step inside the world whose value is strictly greatest, ties to the earlier."""
    me = request["you"]
    best = (0, start)
    for dx, dy, direction in STEPS:
        nx, ny = me["x"] + dx, me["y"] + dy
        if not inside(request, nx, ny):
            continue
        v = value(nx, ny)
        if v > best[1]:
            best = (direction, v)
    return best


def default_decide(request):
    """Best point block on top nearby; else a step toward the nearest points; else stay."""
    direction, value = best_step(
        request, -1, lambda x, y: surface_value(column(request, x, y)))
    if value > 0:
        return direction
    me = request["you"]
    best = None
    columns = request["columns"]
    for x in range(len(columns)):
        for y in range(len(columns[x])):
            if top_positive_sum(columns[x][y], 1) <= 0:
                continue
            distance = abs(x - me["x"]) + abs(y - me["y"])
            if best is None or distance < best[0]:
                best = (distance, x, y)
    if best is None:
        return 0
    _, tx, ty = best
    if tx > me["x"]:
        return 1
    if tx < me["x"]:
        return 2
    if ty > me["y"]:
        return 3
    if ty < me["y"]:
        return 4
    return 0
