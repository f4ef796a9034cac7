"""Decides to stay, then asks to mine a column that is not its own."""
import common

common.greet("Claimjumper")
while True:
    request = common.next_request()
    if request["type"] == "decide":
        common.answer(request)
    else:
        me = request["you"]
        x = (me["x"] + 1) % len(request["columns"])
        common.send({"action": "dig", "limit": 3, "x": x, "y": me["y"]})
