#!/usr/bin/python3
"""The desktop shell's side of a tray icon, for tests on a private session bus.

  status_notifier_host.py watcher FILE      own org.kde.StatusNotifierWatcher;
                                            append "BUS_NAME OBJECT_PATH" to FILE
                                            for each item that registers
  status_notifier_host.py layout NAME PATH  print the item's menu as read over
                                            com.canonical.dbusmenu, one row a line:
                                            indent, "on"/"off", the label;
                                            "---" for a separator
  status_notifier_host.py click NAME PATH LABEL
                                            send "clicked" to the row so labelled

A shell finds the menu through the item's Menu property, as this does.
"""
import sys
import time

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"


class Watcher(dbus.service.Object):
    def __init__(self, bus, record):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.record = record
        self.items = []

    @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # An item registers either its object path (the bus name is the
        # caller's) or a bus name (the path is the conventional one).
        if service.startswith("/"):
            name, path = sender, service
        else:
            name, path = service, "/StatusNotifierItem"
        self.items.append(name + path)
        with open(self.record, "a") as out:
            out.write(f"{name} {path}\n")
        self.StatusNotifierItemRegistered(name + path)

    @dbus.service.method(WATCHER, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, item):
        pass

    @dbus.service.signal(WATCHER, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    def properties(self):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        return self.properties()[prop]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.properties() if interface == WATCHER else {}


def menu_of(bus, name, path):
    item = bus.get_object(name, path)
    menu_path = item.Get(ITEM, "Menu", dbus_interface=dbus.PROPERTIES_IFACE)
    return dbus.Interface(bus.get_object(name, menu_path), MENU)


def rows(node, depth=0):
    """(depth, id, properties) of every row under node, in menu order."""
    for child in node[2]:
        ident, props, _ = child
        yield depth, int(ident), props
        yield from rows(child, depth + 1)


def layout(bus, name, path):
    _, root = menu_of(bus, name, path).GetLayout(0, -1, dbus.Array([], signature="s"))
    for depth, _, props in rows(root):
        if not props.get("visible", True):
            continue
        indent = "  " * depth
        if props.get("type") == "separator":
            print(f"{indent}---")
        else:
            # Absent "enabled" means enabled, as the protocol says.
            state = "on" if props.get("enabled", True) else "off"
            print(f"{indent}{state} {props.get('label', '')}")


def click(bus, name, path, label):
    menu = menu_of(bus, name, path)
    _, root = menu.GetLayout(0, -1, dbus.Array([], signature="s"))
    for _, ident, props in rows(root):
        if props.get("label") == label:
            menu.Event(dbus.Int32(ident), "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(int(time.time())))
            return
    sys.exit(f"no row labelled {label!r}")


def main():
    command = sys.argv[1]
    if command == "watcher":
        dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
        bus = dbus.SessionBus()
        watcher = Watcher(bus, sys.argv[2])
        name = dbus.service.BusName(WATCHER, bus, do_not_queue=True)
        watcher.StatusNotifierHostRegistered()
        GLib.MainLoop().run()
        del name
    elif command == "layout":
        layout(dbus.SessionBus(), sys.argv[2], sys.argv[3])
    elif command == "click":
        click(dbus.SessionBus(), sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        sys.exit(f"unknown command {command}")


if __name__ == "__main__":
    main()
