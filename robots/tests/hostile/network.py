"""Connects to 127.0.0.1:PORT (its argument) at its first request."""
import socket
import sys

import common

common.greet("Networker")
common.next_request()
try:
    socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=2).close()
except OSError as error:
    common.blocked(error)
common.done("connected")
