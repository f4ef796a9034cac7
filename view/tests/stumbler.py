"""A robot program for the viewer's tests: it says on standard error where it stands at each
decide request, stays and takes its surface, and at its third decide request answers with a line
that is no reply, after a debug line that looks like markup."""

import json
import sys


def send(message):
    sys.stdout.write(json.dumps(message) + "\n")
    sys.stdout.flush()


def debug(line):
    sys.stderr.write(line + "\n")
    sys.stderr.flush()


send({"type": "hello", "protocol": 1, "name": "Stumbler"})
for line in sys.stdin:
    message = json.loads(line)
    if message["type"] == "decide":
        me = message["you"]
        debug("decide %d: at (%d,%d)" % (message["turn"], me["x"], me["y"]))
        if message["turn"] == 3:
            debug("<b id=\"planted\">giving up</b>")
            sys.stdout.write("not a reply\n")
            sys.stdout.flush()
        else:
            send({"move": 0})
    elif message["type"] == "mine":
        send({"action": "take"})
