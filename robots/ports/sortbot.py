"""SortBot over the protocol: the default move; sorts its column, then takes the top cell."""

import botkit

botkit.run("SortBot", botkit.default_decide,
           lambda request: {"action": "take", "sort": True})
