"""LookaheadBot over the protocol: scores each step by the top three point blocks there plus
the best such sum one step further; digs up to three cells down."""

import botkit


def lookahead(request, x, y, depth):
    here = botkit.top_positive_sum(botkit.column(request, x, y), 3)
    if depth == 0:
        return here
    best_next = 0
    for dx, dy, _ in botkit.STEPS:
        nx, ny = x + dx, y + dy
        if botkit.inside(request, nx, ny):
            best_next = max(best_next, lookahead(request, nx, ny, depth - 1))
    return here + best_next


def decide(request):
    return botkit.best_step(request, -1, lambda x, y: lookahead(request, x, y, 1))[0]


botkit.run("LookaheadBot", decide, lambda request: {"action": "dig", "limit": 3})
