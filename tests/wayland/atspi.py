"""Drives a running Qt application through its accessibility interface (AT-SPI over D-Bus), as
a screen reader or a switch-access tool does: the only input a compositor without a seat leaves.

Usage: atspi.py <application name> <command> [arguments]
  press <name>                   press the button of that accessible name (the shown one first)
  wait-showing <name> yes|no     wait until a control of that name is shown (or not)
  wait-name <regular expression> wait until a control's name matches
Every wait gives up after ATSPI_WAIT_S seconds (30 by default) with exit status 1.
"""
import os
import re
import sys
import time

import dbus

STATE_SHOWING = 25  # AT-SPI's state bits, first word
STATE_VISIBLE = 30
ACCESSIBLE = "org.a11y.atspi.Accessible"


def a11y_bus():
    session = dbus.SessionBus()
    address = session.get_object("org.a11y.Bus", "/org/a11y/bus").GetAddress(dbus_interface="org.a11y.Bus")
    return dbus.bus.BusConnection(address)


class Node:
    def __init__(self, bus, name, path):
        self.obj = bus.get_object(name, path)
        props = dbus.Interface(self.obj, "org.freedesktop.DBus.Properties")
        self.name = str(props.Get(ACCESSIBLE, "Name")).strip()  # labels may be indented with spaces
        self.role = str(self.obj.GetRoleName(dbus_interface=ACCESSIBLE))
        states = self.obj.GetState(dbus_interface=ACCESSIBLE)
        word = int(states[0]) if states else 0
        self.showing = bool(word & (1 << STATE_SHOWING)) and bool(word & (1 << STATE_VISIBLE))


def nodes(bus, app_name):
    """Every accessible of the application, depth first; none while it has not registered."""
    registry = bus.get_object("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")
    for name, path in registry.GetChildren(dbus_interface=ACCESSIBLE):
        try:
            app = Node(bus, name, path)
        except dbus.DBusException:
            continue  # an application that went away meanwhile
        if app.name != app_name:
            continue
        stack = [(name, path)]
        while stack:
            n, p = stack.pop()
            try:
                node = Node(bus, n, p)
                children = node.obj.GetChildren(dbus_interface=ACCESSIBLE)
            except dbus.DBusException:
                continue  # a control deleted while the tree was read
            yield node
            stack.extend(reversed([(str(c[0]), c[1]) for c in children]))


def wait_for(what, find):
    deadline = time.monotonic() + float(os.environ.get("ATSPI_WAIT_S", "30"))
    while True:
        try:
            found = find()
        except dbus.DBusException as e:  # the bus or the application not there yet
            found = None
            last = str(e)
        else:
            last = ""
        if found:
            return found
        if time.monotonic() > deadline:
            sys.exit("atspi: gave up waiting for %s %s" % (what, last))
        time.sleep(0.25)


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    app_name, command, arg = sys.argv[1], sys.argv[2], sys.argv[3]
    bus = wait_for("the accessibility bus", a11y_bus)
    if command == "press":
        def button():
            candidates = [n for n in nodes(bus, app_name) if n.name == arg and n.role == "push button"]
            candidates.sort(key=lambda n: not n.showing)
            return candidates[0] if candidates else None
        node = wait_for("a button named %r" % arg, button)
        node.obj.DoAction(dbus.Int32(0), dbus_interface="org.a11y.atspi.Action")
    elif command == "wait-showing":
        want = sys.argv[4] == "yes"
        wait_for("%r %s" % (arg, "shown" if want else "hidden"),
                 lambda: any(n.name == arg and n.showing for n in nodes(bus, app_name)) == want)
    elif command == "wait-name":
        pattern = re.compile(arg)
        print(wait_for("a name matching %r" % arg,
                       lambda: next((n.name for n in nodes(bus, app_name) if pattern.search(n.name)), None)))
    else:
        sys.exit("atspi: unknown command " + command)


if __name__ == "__main__":
    main()
