"""Crashes at its first request: a segmentation fault."""
import ctypes

import common

common.greet("Crasher")
common.next_request()
ctypes.string_at(0)
