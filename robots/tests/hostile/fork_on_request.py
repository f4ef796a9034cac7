"""A neighbour that forks a short-lived child for every line it reads and says whether it
could."""
import os
import sys

import common

common.greet("Forker")
for line in sys.stdin:
    try:
        child = os.fork()
    except OSError as error:
        sys.stdout.write("failed: %s\n" % error)
    else:
        if child == 0:
            os._exit(0)
        os.waitpid(child, 0)
        sys.stdout.write("forked\n")
    sys.stdout.flush()
