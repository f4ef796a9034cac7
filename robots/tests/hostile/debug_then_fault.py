"""Writes a numbered debug line to standard error at each request ("debug N decide" or "debug N
mine"), answers plainly, and raises at its third decide request, so that Python prints a
traceback and exits with status 1. Given 'flood', it never raises and writes to standard error
instead: a megabyte at its first request, 8 KiB at each one after."""
import sys

import common

flood = sys.argv[1:] == ["flood"]
common.greet("Debugger")
decides = 0
count = 0
while True:
    request = common.next_request()
    count += 1
    if flood:
        sys.stderr.write(("x" * 1023 + "\n") * (1024 if count == 1 else 8))
    else:
        sys.stderr.write("debug %d %s\n" % (count, request["type"]))
    sys.stderr.flush()
    if request["type"] == "decide":
        decides += 1
        if decides == 3 and not flood:
            raise RuntimeError("gave up at its third decision")
    common.answer(request)
