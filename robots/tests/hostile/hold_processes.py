"""Forks until fork fails and holds every child, then says how many it holds and sleeps."""
import os
import sys
import time

import common

common.greet("Holder")
held = 0
while held < 100000:
    try:
        if os.fork() == 0:
            time.sleep(3600)
            os._exit(0)
    except OSError:
        break
    held += 1
sys.stdout.write("holding %d\n" % held)
sys.stdout.flush()
time.sleep(3600)
