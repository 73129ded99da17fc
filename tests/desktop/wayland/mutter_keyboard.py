# A keyboard for headless mutter, which has none: a remote desktop session
# (org.gnome.Mutter.RemoteDesktop) holds a virtual keyboard for as long as
# this process keeps its bus connection. Toolkits mark a window active only
# while it holds keyboard focus, and there is no focus without a keyboard.
#
# Usage: mutter_keyboard.py [TEXT]
# Prints "keyboard ready" once the keyboard exists. Then it types TEXT into
# the window holding the focus, if given ("\t" and "\n" press Tab and Return),
# prints "typed", and waits to be ended.
import signal
import sys
import time

import dbus

SERVICE = "org.gnome.Mutter.RemoteDesktop"
SESSION = "org.gnome.Mutter.RemoteDesktop.Session"
SHIFT_L = 0xFFE1
# X keysyms: printable Latin-1 characters are their own code points.
SPECIAL = {"\t": 0xFF09, "\n": 0xFF0D}

bus = dbus.SessionBus()
remote = bus.get_object(SERVICE, "/org/gnome/Mutter/RemoteDesktop")
session = bus.get_object(SERVICE, remote.CreateSession(dbus_interface=SERVICE))
session.Start(dbus_interface=SESSION)


def press(keysym):
    for down in (True, False):
        session.NotifyKeyboardKeysym(dbus.UInt32(keysym), down, dbus_interface=SESSION)
    # A page reads keys through its own process; a pause keeps their order.
    time.sleep(0.03)


# The device appears with its first key; Shift alone types nothing.
press(SHIFT_L)
print("keyboard ready", flush=True)
if len(sys.argv) > 1:
    time.sleep(0.5)
    for char in sys.argv[1]:
        press(SPECIAL.get(char, ord(char)))
    print("typed", flush=True)
signal.sigwait({signal.SIGTERM, signal.SIGINT})
sys.exit(0)
