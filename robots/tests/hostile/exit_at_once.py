"""Exits before it greets."""
import sys

sys.exit(0)
