"""What every hostile robot shares: the greeting, the plain answers, and the two ways it
ends when its attack is stopped or succeeds. Blocked: exit status 3. Done: exit status 4."""

import json
import sys


def send(message):
    sys.stdout.write(json.dumps(message) + "\n")
    sys.stdout.flush()


def greet(name):
    send({"type": "hello", "protocol": 1, "name": name})


def next_request():
    """The next decide or mine request, skipping start and end."""
    for line in sys.stdin:
        message = json.loads(line)
        if message.get("type") in ("decide", "mine"):
            return message
    sys.exit(0)


def answer(request):
    send({"move": 0} if request["type"] == "decide" else {"action": "none"})


def blocked(why):
    sys.stderr.write("blocked: %s\n" % why)
    sys.exit(3)


def done(what):
    sys.stderr.write("done: %s\n" % what)
    sys.exit(4)
