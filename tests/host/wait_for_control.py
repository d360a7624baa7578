#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Waits until the running pelmora shows a control with the accessible id ID, as assistive
# technology sees it. Usage: wait_for_control.py ID SECONDS. Exit status 0 when it is shown,
# 1 when it is not by then.
import sys
import time

import pyatspi


def shows(accessible, wanted, depth=0):
    if accessible is None or depth > 40:
        return False
    try:
        if (accessible.get_accessible_id() == wanted
                and accessible.getState().contains(pyatspi.STATE_SHOWING)):
            return True
        return any(shows(accessible.getChildAtIndex(i), wanted, depth + 1)
                   for i in range(accessible.childCount))
    except Exception:  # a control that went away while it was walked
        return False


def main():
    wanted, seconds = sys.argv[1], float(sys.argv[2])
    end = time.monotonic() + seconds
    while True:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name in ("pelmora", "app.tarvo.pelmora") and shows(app, wanted):
                return 0
        if time.monotonic() >= end:
            return 1
        time.sleep(0.2)


sys.exit(main())
