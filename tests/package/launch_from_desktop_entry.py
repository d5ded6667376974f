#!/usr/bin/python3
"""Starts the installed client through its desktop entry, as a desktop's launcher does (GIO),
and follows it the way a person would, reading its window through the accessibility bus
(AT-SPI) and typing with the X keyboard:
  - the login screen shows (the password field and the "Giriş yap" button);
  - the window's WM_CLASS carries the entry's StartupWMClass;
  - the running executable is the packaged one, with the updater and the tray icon beside it;
  - signing in as the given user leaves the login screen and stores the session in the
    keyring;
  - every shared library and plugin the client has loaded comes from a package in the closure
    of the package's dependencies (so nothing it loads is missing from Depends).

  launch_from_desktop_entry.py DESKTOP_FILE CLOSURE_FILE USERNAME
The password is in TAVRI_TEST_PASSWORD. Needs DISPLAY, a session bus with AT-SPI and an
unlocked keyring. Exits 0 when every check holds, 1 otherwise."""
import os
import signal
import subprocess
import sys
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


def launch(desktop_file):
    try:
        info = Gio.DesktopAppInfo.new_from_filename(desktop_file)
    except TypeError:  # no entry: unreadable, or its Exec program is not on PATH
        info = None
    if info is None:
        raise Failure(f"GIO does not take {desktop_file} (is its Exec program on PATH?)")
    pids = []
    try:
        ok = info.launch_uris_as_manager(
            [], None, GLib.SpawnFlags.SEARCH_PATH | GLib.SpawnFlags.DO_NOT_REAP_CHILD, None, None,
            lambda _info, pid, _data: pids.append(pid), None)
    except GLib.Error as error:
        raise Failure(f"the desktop entry's Exec={info.get_commandline()} did not start: "
                      f"{error.message}")
    if not ok or not pids:
        raise Failure("the desktop entry did not start a process")
    return info, pids[0]


def nodes(node, depth=0):
    if node is None or depth > 80:
        return
    yield node
    for i in range(node.get_child_count()):
        yield from nodes(node.get_child_at_index(i), depth + 1)


class Client:
    """The started process and its accessible tree."""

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
        try:
            desktop = Atspi.get_desktop(0)
            for i in range(desktop.get_child_count()):
                app = desktop.get_child_at_index(i)
                if app is not None and app.get_process_id() == self.pid:
                    app.clear_cache()
                    return [(n.get_role_name(), n.get_name(), n) for n in nodes(app)]
        except GLib.Error:
            return None
        return []


def find(tree, role, name=None):
    return [n for r, m, n in tree if r == role and (name is None or m == name)]


def login_screen(client):
    tree = client.tree()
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


def check_window_class(client, info):
    wanted = info.get_startup_wm_class()
    if not wanted:
        raise Failure("the desktop entry has no StartupWMClass")
    out = subprocess.run(["xdotool", "search", "--pid", str(client.pid)],
                         capture_output=True, text=True).stdout.split()
    classes = []
    for window in out:
        prop = subprocess.run(["xprop", "-id", window, "WM_CLASS"], capture_output=True,
                              text=True).stdout
        if "=" in prop:
            classes += [c.strip().strip('"') for c in prop.split("=", 1)[1].split(",")]
    if wanted not in classes:
        raise Failure(f"StartupWMClass={wanted} is not among the windows' WM_CLASS {classes}")
    print(f"ok: the window's WM_CLASS {classes} carries StartupWMClass={wanted}")


def check_installation_folder(client):
    exe = os.readlink(f"/proc/{client.pid}/exe")
    folder = os.path.dirname(exe)
    owner = subprocess.run(["dpkg", "-S", exe], capture_output=True, text=True).stdout
    if not owner.startswith("tavri-chat:"):
        raise Failure(f"the running client {exe} is not the packaged one ({owner.strip()})")
    updater = os.path.join(folder, "updater", "updater")
    if not os.access(updater, os.X_OK):
        raise Failure(f"no executable updater at {updater}, where the client looks for it")
    icon = os.path.join(folder, "windows", "runner", "resources", "app_icon.ico")
    if not os.path.isfile(icon):
        raise Failure(f"no tray icon at {icon}")
    print(f"ok: the client runs from {folder}, with updater/updater and the tray icon beside it")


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


def package_owners(paths):
    """{path: set of packages} for the paths some installed package lists."""
    if not paths:
        return {}
    result = subprocess.run(["dpkg", "-S", *paths], capture_output=True, text=True)
    owners = {}
    for line in result.stdout.splitlines():
        if line.startswith("diversion ") or ": " not in line:
            continue
        packages, path = line.split(": ", 1)
        owners[path] = {p.strip().split(":")[0] for p in packages.split(",")}
    return owners


def check_loaded_libraries(client, closure_file):
    with open(closure_file) as f:
        allowed = set(f.read().split()) | {"tavri-chat"}
    with open(f"/proc/{client.pid}/maps") as f:
        mapped = {line.split(None, 5)[5].strip() for line in f if len(line.split(None, 5)) == 6}
    libraries = sorted({os.path.realpath(p) for p in mapped
                        if p.startswith("/") and ".so" in os.path.basename(p)})
    if not libraries:
        raise Failure("no shared library found in the client's memory map")
    owners = package_owners(libraries)
    # With /usr merged, a package may list the file under /lib rather than /usr/lib.
    aliases = {path[len("/usr"):]: path for path in libraries
               if path not in owners and path.startswith("/usr/")}
    for alias, found in package_owners(list(aliases)).items():
        owners[aliases[alias]] = found
    problems = []
    for path in libraries:
        found = owners.get(path)
        if not found:
            problems.append(f"{path} belongs to no package")
        elif not found & allowed:
            problems.append(f"{path} comes from {', '.join(sorted(found))}, not a dependency")
    if problems:
        raise Failure("loaded outside the dependencies:\n  " + "\n  ".join(problems))
    print(f"ok: all {len(libraries)} libraries and plugins the client loaded come from its "
          "dependencies")


def main():
    desktop_file, closure_file, username = sys.argv[1:4]
    password = os.environ["TAVRI_TEST_PASSWORD"]
    enable_accessibility()
    client = None
    try:
        info, pid = launch(desktop_file)
        client = Client(pid)
        fields = until(lambda: login_screen(client), "the login screen")
        print("ok: the client started from the desktop entry shows its login screen")
        check_window_class(client, info)
        check_installation_folder(client)
        sign_in(client, fields, username, password)
        check_loaded_libraries(client, closure_file)
    except Failure as failure:
        print(f"FAIL: {failure}")
        return 1
    finally:
        if client is not None:
            client.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
