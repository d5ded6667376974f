#!/usr/bin/env python3
"""A desktop notification service for tests, on the session bus it is started on.

It owns org.freedesktop.Notifications and writes one JSON object a line to stdout:
{"event": "ready"} once the name is its own, then one record for every call it takes
({"call": "Notify", "id": ..., "summary": ..., "body": ..., ...}) and for every signal it
sends ({"signal": "ActionInvoked", "id": ..., "action": ...}). Commands come one a line on
stdin:
    invoke <id> [action]    the user clicks: ActionInvoked (action "default" unless given),
                            then NotificationClosed with reason 2, as a non-resident
                            notification closes after its action
    click-next              the next notification shown is clicked as with invoke, at once:
                            both signals go out right behind the answer to its Notify;
                            {"event": "armed"} says the command was taken
    quit                    ends the service
Its capabilities are given as --capabilities a,b,c.
"""
import argparse
import json
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
IFACE = "org.freedesktop.Notifications"


def plain(value):
    """dbus-python values as plain JSON values."""
    if isinstance(value, (dbus.Dictionary, dict)):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (dbus.Array, list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.String, dbus.ObjectPath, dbus.Signature)):
        return str(value)
    if isinstance(value, (int, float)):
        return value
    return str(value)


def record(entry):
    sys.stdout.write(json.dumps(entry, ensure_ascii=False) + "\n")
    sys.stdout.flush()


class Service(dbus.service.Object):
    def __init__(self, bus, capabilities):
        super().__init__(bus, PATH)
        self.capabilities = capabilities
        self.last_id = 0
        self.open = set()
        self.click_next = False

    @dbus.service.method(IFACE, in_signature="", out_signature="as")
    def GetCapabilities(self):
        record({"call": "GetCapabilities"})
        return self.capabilities

    @dbus.service.method(IFACE, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        record({"call": "GetServerInformation"})
        return ("tavri-test-notifications", "Tavri", "1.0", "1.2")

    @dbus.service.method(IFACE, in_signature="susssasa{sv}i", out_signature="u",
                         async_callbacks=("answer", "fail"))
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints,
               expire_timeout, answer, fail):
        if replaces_id != 0 and replaces_id in self.open:
            nid = int(replaces_id)
        else:
            self.last_id += 1
            nid = self.last_id
        self.open.add(nid)
        record({"call": "Notify", "id": nid, "app_name": plain(app_name),
                "replaces_id": int(replaces_id), "app_icon": plain(app_icon),
                "summary": plain(summary), "body": plain(body), "actions": plain(actions),
                "hints": plain(hints), "expire_timeout": int(expire_timeout)})
        answer(dbus.UInt32(nid))
        if self.click_next:
            self.click_next = False
            self.invoke(nid, "default")

    @dbus.service.method(IFACE, in_signature="u", out_signature="")
    def CloseNotification(self, nid):
        record({"call": "CloseNotification", "id": int(nid)})
        if int(nid) in self.open:
            self.close(int(nid), 3)

    @dbus.service.signal(IFACE, signature="us")
    def ActionInvoked(self, nid, action):
        pass

    @dbus.service.signal(IFACE, signature="uu")
    def NotificationClosed(self, nid, reason):
        pass

    def close(self, nid, reason):
        self.open.discard(nid)
        self.NotificationClosed(dbus.UInt32(nid), dbus.UInt32(reason))
        record({"signal": "NotificationClosed", "id": nid, "reason": reason})

    def invoke(self, nid, action):
        self.ActionInvoked(dbus.UInt32(nid), action)
        record({"signal": "ActionInvoked", "id": nid, "action": action})
        if nid in self.open:
            self.close(nid, 2)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--capabilities", default="actions,body,body-markup")
    args = parser.parse_args()

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    loop = GLib.MainLoop()
    service = Service(bus, [c for c in args.capabilities.split(",") if c])
    # A service just ended may still hold the name for a moment: this one waits in line.
    ready = []

    def acquired(name):
        if name == NAME and not ready:
            ready.append(True)
            record({"event": "ready"})

    bus.add_signal_receiver(acquired, signal_name="NameAcquired",
                            dbus_interface="org.freedesktop.DBus")
    if bus.request_name(NAME) == dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
        acquired(NAME)

    def on_input(channel, condition):
        line = channel.readline()
        if not line:
            loop.quit()
            return False
        words = line.split()
        if words and words[0] == "invoke" and len(words) >= 2:
            service.invoke(int(words[1]), words[2] if len(words) > 2 else "default")
        elif words and words[0] == "click-next":
            service.click_next = True
            record({"event": "armed"})
        elif words and words[0] == "quit":
            loop.quit()
            return False
        return True

    stdin = GLib.IOChannel.unix_new(sys.stdin.fileno())
    GLib.io_add_watch(stdin, GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP, on_input)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
