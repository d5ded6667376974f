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
The password is in TAVRI_TEST_PASSWORD. Installed into a private root rather than /, the
package's files lie under DPKG_ROOT, and dpkg answers for them by their paths inside it. Needs
DISPLAY, a session bus with AT-SPI and an unlocked keyring. Exits 0 when every check holds, 1
otherwise."""
import os
import subprocess
import sys

from atspi_session import (Client, Failure, enable_accessibility, login_screen, sign_in,
                           until)
from gi.repository import Gio, GLib


PACKAGE_ROOT = os.environ.get("DPKG_ROOT", "").rstrip("/")


def packaged_path(path):
    """`path` as dpkg knows it: inside the private root the package was installed into, if any."""
    if PACKAGE_ROOT and path.startswith(PACKAGE_ROOT + "/"):
        return path[len(PACKAGE_ROOT):]
    return path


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
    owner = subprocess.run(["dpkg", "-S", packaged_path(exe)], capture_output=True,
                           text=True).stdout
    if not owner.startswith("tavri-chat:"):
        raise Failure(f"the running client {exe} is not the packaged one ({owner.strip()})")
    updater = os.path.join(folder, "updater", "updater")
    if not os.access(updater, os.X_OK):
        raise Failure(f"no executable updater at {updater}, where the client looks for it")
    icon = os.path.join(folder, "windows", "runner", "resources", "app_icon.ico")
    if not os.path.isfile(icon):
        raise Failure(f"no tray icon at {icon}")
    print(f"ok: the client runs from {folder}, with updater/updater and the tray icon beside it")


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
    # Each by the path dpkg knows it by.
    loaded = {packaged_path(path): path for path in libraries}
    owners = package_owners(list(loaded))
    # With /usr merged, a package may list the file under /lib rather than /usr/lib.
    aliases = {path[len("/usr"):]: path for path in loaded
               if path not in owners and path.startswith("/usr/")}
    for alias, found in package_owners(list(aliases)).items():
        owners[aliases[alias]] = found
    problems = []
    for path, real in loaded.items():
        found = owners.get(path)
        if not found:
            problems.append(f"{real} belongs to no package")
        elif not found & allowed:
            problems.append(f"{real} comes from {', '.join(sorted(found))}, not a dependency")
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
