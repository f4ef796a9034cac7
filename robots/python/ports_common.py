"""The move SortBot and DigDeepBot share, over quarlow_robot: the best point block on top
nearby; else a step toward the nearest column with a point block; else stay."""

import quarlow_robot as q


def default_decide(request: q.Request) -> int:
    direction, value = q.best_step(
        request, -1, lambda x, y: q.surface_value(request.column(x, y)))
    if value > 0:
        return direction
    me = request.you
    best = None
    for x in range(request.size_x):
        for y in range(len(request.columns[x])):
            if q.top_positive_sum(request.column(x, y), 1) <= 0:
                continue
            distance = abs(x - me.x) + abs(y - me.y)
            if best is None or distance < best[0]:
                best = (distance, x, y)
    if best is None:
        return q.STAY
    _, tx, ty = best
    return q.toward(me.x, me.y, tx, ty)
