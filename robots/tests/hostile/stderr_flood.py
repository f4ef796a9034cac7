"""Writes to standard error from eight processes without end, each as fast as `yes` writes:
before its greeting, or, given 'after-greeting', once the first request comes."""
import fcntl
import os
import sys

import common

if sys.argv[1:] == ["after-greeting"]:
    common.greet("Flooder")
    common.next_request()
# The largest pipe an unprivileged process may ask for: it takes longest to empty.
fcntl.fcntl(2, fcntl.F_SETPIPE_SZ, 1 << 20)
for _ in range(7):
    if os.fork() == 0:
        break
os.dup2(2, 1)
os.execv("/usr/bin/yes", ["yes", "flood"])
