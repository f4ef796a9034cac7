"""Allocates memory without end, one mebibyte at a time, touching all of it."""
import common

common.greet("Hoarder")
common.next_request()
hoard = []
try:
    while len(hoard) < 1 << 16:  # 64 GiB
        hoard.append(bytearray(1 << 20))
except MemoryError:
    count = len(hoard)
    hoard = None
    common.blocked("MemoryError after %d MiB" % count)
common.done("allocated 64 GiB")
