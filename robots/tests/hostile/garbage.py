"""Answers its first request with a line that is not JSON."""
import sys

import common

common.greet("Babbler")
common.next_request()
sys.stdout.write("\x00\x01 move left, please }{\n")
sys.stdout.flush()
common.next_request()
