# A keyboard for headless mutter, which has none: a remote desktop session
# (org.gnome.Mutter.RemoteDesktop) holds a virtual keyboard for as long as
# this process keeps its bus connection. Toolkits mark a window active only
# while it holds keyboard focus, and there is no focus without a keyboard.
# Prints "keyboard ready" once the keyboard exists, then waits to be ended.
import signal
import sys

import dbus

SERVICE = "org.gnome.Mutter.RemoteDesktop"
SESSION = "org.gnome.Mutter.RemoteDesktop.Session"
SHIFT_L = dbus.UInt32(0xFFE1)

bus = dbus.SessionBus()
remote = bus.get_object(SERVICE, "/org/gnome/Mutter/RemoteDesktop")
session = bus.get_object(SERVICE, remote.CreateSession(dbus_interface=SERVICE))
session.Start(dbus_interface=SESSION)
# The device appears with its first key; Shift alone types nothing.
session.NotifyKeyboardKeysym(SHIFT_L, True, dbus_interface=SESSION)
session.NotifyKeyboardKeysym(SHIFT_L, False, dbus_interface=SESSION)
print("keyboard ready", flush=True)
signal.sigwait({signal.SIGTERM, signal.SIGINT})
sys.exit(0)
