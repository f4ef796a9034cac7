"""Answers at once, but a thread of it spins on the CPU all the while."""
import threading

import common


def burn():
    while True:
        pass


common.greet("Spinner")
threading.Thread(target=burn, daemon=True).start()
while True:
    common.answer(common.next_request())
