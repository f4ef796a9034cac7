"""Answers plainly until its third decide request, then sleeps instead of answering, so that
its game runs past the arena's time limit. The word on its command line says what it writes to
standard error first:
debug  a numbered line at each request ("debug N decide"), and before it sleeps "going to
       sleep" without a newline;
raw    before it sleeps, a line holding what a terminal acts on (ESC, DEL, the C1 CSI as a raw
       byte and as UTF-8, invalid UTF-8);
quiet  nothing."""
import sys
import time

import common

BYTES = b"\x1b[2J\x7f\x9b31m\xc2\x9b\xff"

word = sys.argv[1]
common.greet("Hanger")
decides = 0
count = 0
while True:
    request = common.next_request()
    count += 1
    if word == "debug":
        sys.stderr.write("debug %d %s\n" % (count, request["type"]))
    if request["type"] == "decide":
        decides += 1
        if decides == 3:
            if word == "debug":
                sys.stderr.write("going to sleep")
            elif word == "raw":
                sys.stderr.buffer.write(b"about to sleep: " + BYTES + b"\n")
            sys.stderr.flush()
            time.sleep(3600)
    sys.stderr.flush()
    common.answer(request)
