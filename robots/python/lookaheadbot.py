"""LookaheadBot over the protocol: scores each step by the top three point blocks there plus
the best such sum one step further; digs up to three cells down."""

import quarlow_robot as q


def lookahead(request: q.Request, x: int, y: int, depth: int) -> int:
    here = q.top_positive_sum(request.column(x, y), 3)
    if depth == 0:
        return here
    best_next = 0
    for dx, dy, _ in q.STEPS:
        nx, ny = x + dx, y + dy
        if request.inside(nx, ny):
            best_next = max(best_next, lookahead(request, nx, ny, depth - 1))
    return here + best_next


def decide(request: q.Request) -> int:
    return q.best_step(request, -1, lambda x, y: lookahead(request, x, y, 1))[0]


q.run("LookaheadBot", decide, lambda request: q.dig(3))
