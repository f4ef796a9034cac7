"""Answers at once, but a child it forked spins on the CPU all the while."""
import os

import common

common.greet("ChildSpinner")
if os.fork() == 0:
    while True:
        pass
while True:
    common.answer(common.next_request())
