"""Four processes, each touching as many mebibytes as its argument, and a line saying how many
hold all of theirs at once: a child that had its memory and was then killed for another's (a
sandbox's memory bound lets the kernel end the largest) does not count."""
import os
import sys
import time

import common

common.greet("Hoarder")
mib = int(sys.argv[1])
ready_read, ready_write = os.pipe()
children = []
for _ in range(4):
    child = os.fork()
    if child == 0:
        os.close(ready_read)
        try:
            hoard = bytearray(b"\x01") * (mib << 20)
        except MemoryError:
            os._exit(1)
        os.write(ready_write, b"+")
        os.close(ready_write)
        sys.stdin.read()
        os._exit(0)
    children.append(child)
os.close(ready_write)
held = 0
while held < 4:
    if not os.read(ready_read, 1):
        break
    held += 1
time.sleep(0.5)  # for the kernel to end what the bound does not hold
alive = sum(1 for child in children if os.waitpid(child, os.WNOHANG) == (0, 0))
sys.stdout.write("held %d\n" % min(held, alive))
sys.stdout.flush()
sys.stdin.read()
