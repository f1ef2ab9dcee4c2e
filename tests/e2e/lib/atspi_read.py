#!/usr/bin/python3
"""Reads a program's window as a screen reader does: through the accessibility bus (AT-SPI).

    atspi_read.py PID wait           waits until the program's window is on the bus
    atspi_read.py PID controls       one line a focusable control, in the order of the tree:
                                     role, name, description, value (or -), states, actions,
                                     tab-separated
    atspi_read.py PID focused        role and name of the control that has the focus
    atspi_read.py PID focus-parent   role and name of the focused control's parent
    atspi_read.py PID events SECONDS the program's focus and name changes as they reach a
                                     screen reader, one line each for SECONDS (or until the
                                     file named by a third argument exists): "focus",
                                     "name" or "value", then the object's role, its name
                                     and its value (or -), tab-separated
    atspi_read.py PID names ROLE     the names of every control of that role, left to right
                                     (then top to bottom)
    atspi_read.py PID unfocusable ROLE  the names of the controls of that role that take no
                                     focus, left to right
    atspi_read.py PID texts          the names of the labels on the screen, top to bottom, then left
                                     to right
    atspi_read.py PID value ROLE N   the value of the Nth control of ROLE in that order (1 first)
    atspi_read.py PID press ROLE N   the first action of the Nth control of ROLE in that order

Every wait is bounded; the exit status is 1 when the program or the control is not there.
"""
import sys
import time
import warnings

import os

import gi

# Some of the calls are marked deprecated in newer bindings, with the same meaning.
warnings.simplefilter("ignore", DeprecationWarning)

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

STATES = [
    ("focusable", Atspi.StateType.FOCUSABLE),
    ("focused", Atspi.StateType.FOCUSED),
    ("enabled", Atspi.StateType.ENABLED),
    ("showing", Atspi.StateType.SHOWING),
]


def application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except gi.repository.GLib.GError:
            continue
    return None


def walk(node):
    yield node
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield from walk(child)


def states_of(node):
    state_set = node.get_state_set()
    return [name for name, state in STATES if state_set.contains(state)]


def focusable(app):
    return [n for n in walk(app) if n.get_state_set().contains(Atspi.StateType.FOCUSABLE)
            and n.get_state_set().contains(Atspi.StateType.SHOWING)]


def value_of(node):
    value = node.get_value_iface()
    if value is None:
        return "-"
    current = value.get_current_value()
    return "%d" % current if current == int(current) else "%g" % current


def actions_of(node):
    action = node.get_action_iface()
    if action is None:
        return []
    return [action.get_action_name(i) for i in range(action.get_n_actions())]


def place_of(node):
    extents = node.get_extents(Atspi.CoordType.SCREEN)
    return (extents.x, extents.y)


def of_role(app, role):
    return sorted((n for n in focusable(app) if n.get_role_name() == role), key=place_of)


def listen(pid, seconds, stop_file):
    """Prints the program's focus and name events until the time is up or stop_file exists."""
    def on_event(event):
        source = event.source
        try:
            if source is None or source.get_process_id() != pid:
                return
            if event.type.startswith("object:state-changed:focused"):
                if not event.detail1:
                    return
                kind = "focus"
            elif event.type.startswith("object:property-change:accessible-name"):
                kind = "name"
            else:
                kind = "value"
            print("\t".join([kind, source.get_role_name(), source.get_name(), value_of(source)]),
                  flush=True)
        except GLib.GError:
            return

    listener = Atspi.EventListener.new(on_event)
    listener.register("object:state-changed:focused")
    listener.register("object:property-change:accessible-name")
    listener.register("object:property-change:accessible-value")
    # Ready: whoever waits on this line may act now.
    print("listening", flush=True)
    deadline = time.monotonic() + seconds

    def check():
        if time.monotonic() > deadline or (stop_file and os.path.exists(stop_file)):
            Atspi.event_quit()
            return False
        return True

    GLib.timeout_add(50, check)
    Atspi.event_main()
    return 0


def main():
    pid, command, args = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
    if command == "events":
        return listen(pid, float(args[0]), args[1] if len(args) > 1 else None)
    deadline = time.monotonic() + 20
    app = application(pid)
    while app is None or (command == "wait" and not focusable(app)):
        if time.monotonic() > deadline:
            print("the program is not on the accessibility bus", file=sys.stderr)
            return 1
        time.sleep(0.1)
        app = application(pid)
    if command == "wait":
        return 0
    if command == "controls":
        for node in focusable(app):
            print("\t".join([node.get_role_name(), node.get_name(), node.get_description(),
                             value_of(node),
                             ",".join(states_of(node)), ",".join(actions_of(node))]))
        return 0
    if command == "focused":
        for node in walk(app):
            if node.get_state_set().contains(Atspi.StateType.FOCUSED):
                print("%s\t%s" % (node.get_role_name(), node.get_name()))
                return 0
        return 1
    if command == "focus-parent":
        for node in walk(app):
            if node.get_state_set().contains(Atspi.StateType.FOCUSED):
                parent = node.get_parent()
                print("%s\t%s" % (parent.get_role_name(), parent.get_name()))
                return 0
        return 1
    if command == "names":
        for node in of_role(app, args[0]):
            print(node.get_name())
        return 0
    if command == "unfocusable":
        nodes = [n for n in walk(app) if n.get_role_name() == args[0]
                 and n.get_state_set().contains(Atspi.StateType.SHOWING)
                 and not n.get_state_set().contains(Atspi.StateType.FOCUSABLE)]
        for node in sorted(nodes, key=place_of):
            print(node.get_name())
        return 0
    if command == "texts":
        labels = [n for n in walk(app) if n.get_role_name() == "label"
                  and n.get_state_set().contains(Atspi.StateType.SHOWING)]
        for node in sorted(labels, key=lambda n: place_of(n)[::-1]):
            print(node.get_name())
        return 0
    if command == "value":
        nodes = of_role(app, args[0])
        index = int(args[1]) - 1
        if not 0 <= index < len(nodes):
            return 1
        print(value_of(nodes[index]))
        return 0
    if command == "press":
        nodes = of_role(app, args[0])
        index = int(args[1]) - 1
        if not 0 <= index < len(nodes) or not actions_of(nodes[index]):
            return 1
        return 0 if nodes[index].get_action_iface().do_action(0) else 1
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
