#!/usr/bin/python3
"""Starts PROGRAM (behind KELVANE_LAUNCHER) on an Xvfb of its own, waits for its window
and types 'q' into it, which must end it with status 255. What the package test asks of
the packaged program, from the window driver.
Usage: quits_with_255.py PROGRAM"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import runs  # noqa: E402
from runs import Broken  # noqa: E402


def test(s):
    if len(sys.argv) != 2:
        raise Broken("usage: quits_with_255.py PROGRAM")
    runs.Kelvane(s, binary=sys.argv[1], name="packaged").quit_with_255()


runs.main(test)
