"""Closes its standard output at its first request and lives on."""
import os
import time

import common

common.greet("Mute")
common.next_request()
os.close(1)
time.sleep(3600)
