'''A GeoClue2 service for tests: a Manager that hands out one client, a
client that publishes a position when started, and a mock interface to set
that position (with its measurement time) and to make Start fail the way
GeoClue refuses an application.

Parameters: none. Mock methods on the manager object:
  SetLocation(d lat, d lng, d accuracy, t timestamp_seconds): the position
      the client publishes; published at once when the client is active.
  SetStartError(s name, s message): Start fails with that D-Bus error
      (an empty name lets Start succeed again).
  SetStartDelay(d seconds): Start answers only after that long, as GeoClue
      does while the desktop asks the person for permission (the whole mock
      waits meanwhile).
'''

import time

import dbus
from dbusmock import MOCK_IFACE, mockobject

BUS_NAME = 'org.freedesktop.GeoClue2'
MAIN_OBJ = '/org/freedesktop/GeoClue2/Manager'
MAIN_IFACE = 'org.freedesktop.GeoClue2.Manager'
SYSTEM_BUS = True

CLIENT_PATH = '/org/freedesktop/GeoClue2/Client/1'
CLIENT_IFACE = 'org.freedesktop.GeoClue2.Client'
LOCATION_IFACE = 'org.freedesktop.GeoClue2.Location'


def load(mock, _parameters):
    mock.geoclue = {'location': None, 'error': ('', ''), 'count': 0, 'delay': 0.0}
    mock.AddProperties(MAIN_IFACE, dbus.Dictionary({
        'InUse': False,
        'AvailableAccuracyLevel': dbus.UInt32(8),
    }, signature='sv'))


def _state():
    return mockobject.objects[MAIN_OBJ].geoclue


def _publish():
    '''A new Location object for the set position, announced by the client.'''
    state = _state()
    if state['location'] is None or CLIENT_PATH not in mockobject.objects:
        return
    client = mockobject.objects[CLIENT_PATH]
    if not client.Get(CLIENT_IFACE, 'Active'):
        return
    lat, lng, accuracy, seconds = state['location']
    state['count'] += 1
    path = f'/org/freedesktop/GeoClue2/Location/{state["count"]}'
    client.AddObject(path, LOCATION_IFACE, {
        'Latitude': dbus.Double(lat),
        'Longitude': dbus.Double(lng),
        'Accuracy': dbus.Double(accuracy),
        'Altitude': dbus.Double(-1.7976931348623157e308),
        'Speed': dbus.Double(-1.0),
        'Heading': dbus.Double(-1.0),
        'Description': '',
        'Timestamp': dbus.Struct((dbus.UInt64(seconds), dbus.UInt64(0)), signature='tt'),
    }, [])
    old = client.Get(CLIENT_IFACE, 'Location')
    client.Set(CLIENT_IFACE, 'Location', dbus.ObjectPath(path))
    client.EmitSignal(CLIENT_IFACE, 'LocationUpdated', 'oo', [old, dbus.ObjectPath(path)])


def _start(client):
    time.sleep(_state()['delay'])
    name, message = _state()['error']
    if name:
        raise dbus.exceptions.DBusException(message, name=name)
    client.Set(CLIENT_IFACE, 'Active', True)
    _publish()


def _stop(client):
    client.Set(CLIENT_IFACE, 'Active', False)


@dbus.service.method(MAIN_IFACE, in_signature='', out_signature='o')
def GetClient(self):
    if CLIENT_PATH not in mockobject.objects:
        self.AddObject(CLIENT_PATH, CLIENT_IFACE, {
            'Location': dbus.ObjectPath('/'),
            'DistanceThreshold': dbus.UInt32(0),
            'TimeThreshold': dbus.UInt32(0),
            'DesktopId': '',
            'RequestedAccuracyLevel': dbus.UInt32(0),
            'Active': False,
        }, [
            ('Start', '', '', _start),
            ('Stop', '', '', _stop),
        ])
    return dbus.ObjectPath(CLIENT_PATH)


@dbus.service.method(MAIN_IFACE, in_signature='', out_signature='o')
def CreateClient(self):
    return GetClient(self)


@dbus.service.method(MOCK_IFACE, in_signature='dddt', out_signature='')
def SetLocation(self, lat, lng, accuracy, seconds):
    self.geoclue['location'] = (float(lat), float(lng), float(accuracy), int(seconds))
    _publish()


@dbus.service.method(MOCK_IFACE, in_signature='ss', out_signature='')
def SetStartError(self, name, message):
    self.geoclue['error'] = (str(name), str(message))


@dbus.service.method(MOCK_IFACE, in_signature='d', out_signature='')
def SetStartDelay(self, seconds):
    self.geoclue['delay'] = float(seconds)
