#!/usr/bin/python3
"""Waits until the window manager on $DISPLAY has named itself on the root
window and manages a window mapped now.

Openbox names itself on the root window (_NET_SUPPORTING_WM_CHECK) while it is
still starting, and a window mapped then may never be managed (seen under
load: the first window of a test never listed, or never closed by it). So a
probe window is mapped, again every second, until the window manager lists it
in _NET_CLIENT_LIST; then it is destroyed.

    /usr/bin/python3 tools/wm_ready.py TIMEOUT_S WINDOW_MANAGER_PID

exits 0 once a window is managed, 1 if the time runs out or the window
manager exits first. The test harness imports ready() itself.
"""
import os
import sys
import time

from Xlib import X
from Xlib import display as xdisplay


def ready(connection, deadline, alive):
    """Whether the window manager is named and manages a window before the
    deadline, while alive() holds."""
    screen = connection.screen()
    check = connection.intern_atom("_NET_SUPPORTING_WM_CHECK")
    while screen.root.get_full_property(check, X.AnyPropertyType) is None:
        if not alive() or time.time() >= deadline:
            return False
        time.sleep(0.05)
    return managing(connection, deadline, alive)


def managing(connection, deadline, alive):
    """Whether the window manager lists a probe window before the deadline,
    while alive() holds."""
    screen = connection.screen()
    client_list = connection.intern_atom("_NET_CLIENT_LIST")
    probe = screen.root.create_window(0, 0, 16, 16, 0, screen.root_depth)
    probe.set_wm_name("probe")
    try:
        mapped_at = 0.0
        while time.time() < deadline:
            if not alive():
                return False
            if time.time() - mapped_at >= 1.0:
                probe.map()
                connection.sync()
                mapped_at = time.time()
            listed = screen.root.get_full_property(client_list, X.AnyPropertyType)
            if listed is not None and probe.id in listed.value:
                return True
            time.sleep(0.05)
        return False
    finally:
        probe.destroy()
        connection.sync()


def main(argv):
    timeout, pid = float(argv[1]), int(argv[2])

    def alive():
        try:
            os.kill(pid, 0)
            return True
        except ProcessLookupError:
            return False

    connection = xdisplay.Display()
    try:
        return 0 if ready(connection, time.time() + timeout, alive) else 1
    finally:
        connection.close()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
