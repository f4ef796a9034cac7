"""Greets, then exits at once, as a robot that forfeits every game it is seated in."""
import sys

import common

common.greet("Quitter")
sys.exit(0)
