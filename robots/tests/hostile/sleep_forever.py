"""Greets, then sleeps instead of answering."""
import time

import common

common.greet("Sleeper")
common.next_request()
time.sleep(3600)
