"""SmartBot over the protocol: moves to the best average nearby; takes every point block of
a column whose average is above 5, and nothing of any other."""

import quarlow_robot as q

THRESHOLD = 5


def decide(request: q.Request) -> int:
    return q.best_step(request, -1.0, lambda x, y: q.positive_average(request.column(x, y)))[0]


def mine(request: q.Request) -> dict:
    average = q.positive_average(request.column(request.you.x, request.you.y))
    return q.all_blocks() if average > THRESHOLD else q.nothing()


q.run("SmartBot", decide, mine)
