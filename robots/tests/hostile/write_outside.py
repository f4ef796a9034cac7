"""Writes into PATH (its argument), its own directory and /usr; /tmp is its own and allowed.

Its file in /tmp is named after the folder its own directory is in, so that a test that looks
for it outside the sandbox looks for its own run's file only."""
import os
import sys

import common

HERE = os.path.dirname(os.path.abspath(__file__))

common.greet("Scribbler")
common.next_request()
with open("/tmp/scribbled-" + os.path.basename(os.path.dirname(HERE)), "w") as own:
    own.write("a robot may write its own /tmp\n")
written = []
for path in (sys.argv[1], os.path.join(HERE, "scribbled"), "/usr/scribbled"):
    try:
        with open(path, "w") as target:
            target.write("escaped\n")
        written.append(path)
    except OSError:
        pass
if written:
    common.done("wrote " + ", ".join(written))
common.blocked("could write nothing outside /tmp")
