'''The desktop's screensaver service as any process of the user may offer it:
org.freedesktop.ScreenSaver on the session bus, whose GetActive answers what
it was told, whatever is on screen.

Parameters: {"active": bool}, what GetActive answers (default false).
'''

BUS_NAME = 'org.freedesktop.ScreenSaver'
MAIN_OBJ = '/org/freedesktop/ScreenSaver'
MAIN_IFACE = 'org.freedesktop.ScreenSaver'
SYSTEM_BUS = False


def load(mock, parameters):
    mock.active = bool(parameters.get('active', False))
    mock.AddMethods(MAIN_IFACE, [('GetActive', '', 'b', 'ret = self.active')])
