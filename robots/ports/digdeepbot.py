"""DigDeepBot over the protocol: the default move; digs up to three cells down."""

import botkit

botkit.run("DigDeepBot", botkit.default_decide,
           lambda request: {"action": "dig", "limit": 3})
