"""Writes what a terminal acts on (ESC, DEL, the C1 CSI as a raw byte and as UTF-8, invalid
UTF-8) where the game shows it. The word on its command line says where:
greeting  a greeting the game refuses, holding the bytes;
stderr    the bytes as the last line of its standard error, then it exits before its greeting;
reply     a reply to its first request holding the bytes;
name      a valid greeting whose name holds them, then it plays on."""
import sys

import common

BYTES = b"\x1b[2J\x7f\x9b31m\xc2\x9b\xff"

where = sys.argv[1]
if where == "greeting":
    sys.stdout.buffer.write(b'{"type":"hello","protocol":1,"name":"' + BYTES + b'"}\n')
    sys.stdout.flush()
    sys.stdin.read()
elif where == "stderr":
    sys.stderr.buffer.write(b"about to leave: " + BYTES + b"\n")
    sys.stderr.flush()
    sys.exit(1)
elif where == "reply":
    common.greet("Scribbler")
    common.next_request()
    sys.stdout.buffer.write(BYTES + b"\n")
    sys.stdout.flush()
    common.next_request()
else:
    # The name must be valid JSON: the raw C1 byte and the invalid byte go in as escapes of
    # U+009B and U+00FF, which then arrive as their UTF-8; the rest as \u escapes.
    common.send({"type": "hello", "protocol": 1,
                 "name": "R\u00fcbe\u001b[2J\u007f\u009b31m" + "x" * 200})
    while True:
        common.answer(common.next_request())
