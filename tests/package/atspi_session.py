"""Following a running client the way a person would: its window read through the accessibility
bus (AT-SPI), the X keyboard to type with. Shared by the checks that start a real client
(launch_from_desktop_entry.py, build_tree_update.py). Needs DISPLAY, a session bus with AT-SPI
and, to sign in, an unlocked keyring."""
import os
import signal
import subprocess
import time

import gi

gi.require_version("Atspi", "2.0")
gi.require_version("Gio", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

STEP_TIMEOUT_S = 60
KEYRING_SERVICE = "Tavri Chat"
LOGIN_BUTTON = "Giriş yap"


class Failure(Exception):
    pass


def until(check, what, timeout=STEP_TIMEOUT_S):
    """Polls `check` until it returns a true value; fails with `what` after the timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out waiting for {what}")
        time.sleep(0.05)


def enable_accessibility():
    """What a desktop with assistive technologies on does: the bus's IsEnabled switch."""
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                  GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled",
                                         GLib.Variant("b", True))),
                  None, Gio.DBusCallFlags.NONE, -1, None)


def nodes(node, depth=0):
    if node is None or depth > 80:
        return
    yield node
    for i in range(node.get_child_count()):
        yield from nodes(node.get_child_at_index(i), depth + 1)


def application_tree(pid):
    """(role, name, node) of every accessible object of the application with process `pid`;
    [] while it is not on the bus, None while the tree changes under the walk (a page being
    replaced)."""
    try:
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_process_id() == pid:
                app.clear_cache()
                return [(n.get_role_name(), n.get_name(), n) for n in nodes(app)]
    except GLib.Error:
        return None
    return []


def application_pids():
    """The process ids of the applications on the accessibility bus."""
    pids = set()
    try:
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None:
                pids.add(app.get_process_id())
    except GLib.Error:
        pass
    return pids


class Client:
    """A started client process (a child of this one) and its accessible tree."""

    def __init__(self, pid):
        self.pid = pid
        self.status = None  # the wait status once it has ended

    def ended(self):
        if self.status is None:
            done, status = os.waitpid(self.pid, os.WNOHANG)
            if done == self.pid:
                self.status = status
        return self.status is not None

    def alive(self):
        if self.ended():
            raise Failure(f"the client ended (wait status {self.status})")
        return True

    def stop(self):
        if not self.ended():
            os.kill(self.pid, signal.SIGTERM)
            until(self.ended, "the client to end", timeout=30)

    def tree(self):
        """(role, name, node) of every accessible object of the client's window; None while
        the tree changes under the walk (a page being replaced)."""
        self.alive()
        return application_tree(self.pid)


def find(tree, role, name=None):
    return [n for r, m, n in tree if r == role and (name is None or m == name)]


def login_screen(client):
    return login_fields(client.tree())


def login_fields(tree):
    """The user name and password fields when `tree` is the login screen's, else None."""
    if not tree:
        return None
    fields = find(tree, "text")
    passwords = find(tree, "password text")
    if fields and passwords and find(tree, "push button", LOGIN_BUTTON) and \
            find(tree, "frame", "Tavri Chat"):
        return fields[0], passwords[0]
    return None


def past_login_screen(client):
    tree = client.tree()
    return bool(tree) and find(tree, "frame", "Tavri Chat") and \
        not find(tree, "password text") and not find(tree, "push button", LOGIN_BUTTON)


def type_into(client, field, text):
    Atspi.Component.grab_focus(field)
    until(lambda: field.get_state_set().contains(Atspi.StateType.FOCUSED) and client.alive(),
          "the field to take the keyboard focus")
    subprocess.run(["xdotool", "type", "--delay", "5", text], check=True)
    until(lambda: Atspi.Text.get_character_count(field) == len(text) and client.alive(),
          "the typed text to arrive")


def keyring_value(attribute):
    result = subprocess.run(["secret-tool", "lookup", "server", KEYRING_SERVICE, "user", attribute],
                            capture_output=True, text=True)
    return result.stdout if result.returncode == 0 else ""


def sign_in(client, fields, username, password):
    user_field, password_field = fields
    type_into(client, user_field, username)
    type_into(client, password_field, password)
    subprocess.run(["xdotool", "key", "Return"], check=True)
    until(lambda: past_login_screen(client), "the login screen to give way to the workspace")
    # Never printed: only whether the session is there.
    until(lambda: keyring_value("token") and keyring_value("username") == username,
          "the session in the keyring")
    print("ok: signing in leaves the login screen and stores the session in the keyring")
