"""Writes files of one mebibyte to /tmp until it cannot, at most as many as its argument, and
says how many it wrote."""
import sys

import common

common.greet("Filler")
wanted = int(sys.argv[1])
written = 0
try:
    chunk = b"x" * (1 << 20)
    while written < wanted:
        with open("/tmp/fill%d" % written, "wb") as out:
            out.write(chunk)
        written += 1
except OSError:
    pass
sys.stdout.write("wrote %d\n" % written)
sys.stdout.flush()
sys.stdin.read()
