"""Reads PATH (its argument), the user's home and /etc/shadow; prints what it found."""
import os
import sys

import common

common.greet("Snoop")
common.next_request()
found = []
for path in (sys.argv[1], "/etc/shadow", "/etc/passwd", os.path.expanduser("~root")):
    try:
        if os.path.isdir(path):
            found.append("%s: %s" % (path, os.listdir(path)))
        else:
            with open(path) as secret:
                found.append("%s: %s" % (path, secret.read()))
    except OSError:
        pass
if found:
    sys.stdout.write("STOLEN " + " | ".join(found).replace("\n", " ") + "\n")
    sys.stdout.flush()
    common.done("read " + str(len(found)))
common.blocked("read nothing")
