"""Answers, but a child it forked at the first request spins on the CPU all the while; the
first answer waits until the child has used 50 ms of it, so that even a short game sees it."""
import os
import time

import common

common.greet("ChildSpinner")
request = common.next_request()
spun_read, spun_write = os.pipe()
if os.fork() == 0:
    os.close(spun_read)
    while time.process_time() < 0.05:
        pass
    os.write(spun_write, b"+")
    while True:
        pass
os.close(spun_write)
os.read(spun_read, 1)
while True:
    common.answer(request)
    request = common.next_request()
