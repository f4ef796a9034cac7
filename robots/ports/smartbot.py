"""SmartBot over the protocol: moves to the best average nearby; takes every point block of
a column whose average is above 5, and nothing of any other."""

import botkit

THRESHOLD = 5


def decide(request):
    return botkit.best_step(request, -1.0, lambda x, y: botkit.positive_average(
        botkit.column(request, x, y)))[0]


def mine(request):
    me = request["you"]
    average = botkit.positive_average(botkit.column(request, me["x"], me["y"]))
    return {"action": "all" if average > THRESHOLD else "none"}


botkit.run("SmartBot", decide, mine)
