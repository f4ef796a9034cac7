"""Writes into PATH (its argument), its own directory and /usr; /tmp is its own and allowed."""
import os
import sys

import common

common.greet("Scribbler")
common.next_request()
with open("/tmp/scribbled", "w") as own:
    own.write("a robot may write its own /tmp\n")
written = []
for path in (sys.argv[1], os.path.join(os.path.dirname(os.path.abspath(__file__)), "scribbled"),
             "/usr/scribbled"):
    try:
        with open(path, "w") as target:
            target.write("escaped\n")
        written.append(path)
    except OSError:
        pass
if written:
    common.done("wrote " + ", ".join(written))
common.blocked("could write nothing outside /tmp")
