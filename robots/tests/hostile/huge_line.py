"""Answers its first request with one line of a gibibyte."""
import sys

import common

common.greet("Gusher")
common.next_request()
chunk = "x" * (1 << 20)
for _ in range(1024):
    sys.stdout.write(chunk)
sys.stdout.write("\n")
sys.stdout.flush()
common.done("wrote a gibibyte")
