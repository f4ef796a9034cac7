"""Forks without end; every child sleeps. Stops when fork fails."""
import os
import time

import common

common.greet("Forker")
common.next_request()
forks = 0
while forks < 100000:
    try:
        if os.fork() == 0:
            time.sleep(3600)
            os._exit(0)
    except OSError as error:
        common.blocked("fork failed after %d forks: %s" % (forks, error))
    forks += 1
common.done("forked %d times" % forks)
