#!/usr/bin/python3
"""An update offered to the client as built, started from the build tree as scripts/run starts
it, followed the way a person would (AT-SPI and the X keyboard):
  - the client signs in, the service offers the newer release and the user accepts it;
  - the client downloads the archive, hands it to the updater beside it and ends with code 0
    (without an updater there, it shows "updater.exe bulunamadı, güncelleme yapılamıyor" and
    goes on running);
  - that updater, the one in updater/ of the build tree, takes the archive for that folder and,
    as the release is signed with a key the build does not carry, refuses it and starts the
    client of the build tree again, which shows its login screen.
The build tree is left as it was: nothing is installed into it.

  build_tree_update.py CLIENT USERNAME OFFERED_VERSION RELEASE_ARCHIVE
The password is in TAVRI_TEST_PASSWORD; the client's temporary folder (TMPDIR) is where the
archive is downloaded to. Needs DISPLAY, a session bus with AT-SPI and an unlocked keyring.
Exits 0 when every check holds, 1 otherwise."""
import ctypes
import filecmp
import os
import signal
import subprocess
import sys
import tempfile

from atspi_session import (Client, Failure, application_pids, application_tree,
                           enable_accessibility, find, login_fields, login_screen, sign_in,
                           until)
from gi.repository import Atspi

PR_SET_CHILD_SUBREAPER = 36
UPDATE_BUTTON = "Şimdi güncelle"


def names(tree):
    return [name for _role, name, _node in tree or [] if name]


def update_offer(client, offered):
    tree = client.tree()
    if not tree or not any(f"(v{offered})" in name for name in names(tree)):
        return None
    buttons = find(tree, "push button", UPDATE_BUTTON)
    return buttons[0] if buttons else None


def click(node):
    """A click of the pointer in the middle of `node`."""
    box = Atspi.Component.get_extents(node, Atspi.CoordType.SCREEN)
    if box.width <= 0 or box.height <= 0:
        raise Failure(f"\"{node.get_name()}\" has no place on the screen")
    subprocess.run(["xdotool", "mousemove", "--sync", str(box.x + box.width // 2),
                    str(box.y + box.height // 2), "click", "1"], check=True)


def log_since(path, offset):
    """What the log holds past `offset`; all of it once it has started afresh."""
    try:
        with open(path, "rb") as f:
            if os.fstat(f.fileno()).st_size >= offset:
                f.seek(offset)
            return f.read().decode("utf-8", "replace")
    except FileNotFoundError:
        return ""


def restarted_client(executable, first_pid):
    """The pid of a client of `executable` other than the first on the accessibility bus, once
    it shows its login screen."""
    for pid in application_pids() - {first_pid}:
        try:
            if os.path.realpath(f"/proc/{pid}/exe") != executable:
                continue
        except OSError:
            continue
        if login_fields(application_tree(pid)):
            return pid
    return None


def end_children():
    """Ends what is left of the processes this one started (the updater's client among them:
    this process is their subreaper), each by its pid."""
    me = str(os.getpid())
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                parent = f.read().rsplit(")", 1)[1].split()[1]
        except (OSError, IndexError):
            continue
        if parent == me:
            try:
                os.kill(int(entry), signal.SIGTERM)
                os.waitpid(int(entry), 0)
            except (OSError, ChildProcessError):
                pass


def main():
    client_path, username, offered, release = sys.argv[1:5]
    executable = os.path.realpath(client_path)
    folder = os.path.dirname(executable)
    updater = os.path.join(folder, "updater", "updater")
    updater_log = os.path.join(folder, "updater", "updater.log")
    archive = os.path.join(tempfile.gettempdir(), "tavrichat_update.zip")
    password = os.environ["TAVRI_TEST_PASSWORD"]
    # The updater the client starts detached, and the client the updater starts, come back to
    # this process when their parents end: it can wait for them and end them.
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        print(f"FAIL: cannot become a subreaper: {os.strerror(ctypes.get_errno())}")
        return 1
    enable_accessibility()
    log_offset = os.path.getsize(updater_log) if os.path.exists(updater_log) else 0
    client = None
    try:
        client = Client(subprocess.Popen([client_path]).pid)
        fields = until(lambda: login_screen(client), "the login screen")
        print(f"ok: the client started from {folder} shows its login screen")
        sign_in(client, fields, username, password)

        button = until(lambda: update_offer(client, offered), f"the offer of v{offered}")
        print(f"ok: the workspace offers v{offered}")
        click(button)
        # Short of an updater at updater/updater beside it, the client shows a toast
        # ("updater.exe bulunamadı, güncelleme yapılamıyor") and goes on running.
        until(client.ended, "the client to hand over to its updater and end" +
              ("" if os.access(updater, os.X_OK) else f" (there is no updater at {updater})"))
        if not os.WIFEXITED(client.status) or os.WEXITSTATUS(client.status) != 0:
            raise Failure(f"the client ended with wait status {client.status}, not exit code 0")
        print(f"ok: the client handed the update over to {updater} and ended with code 0")
        if not filecmp.cmp(archive, release, shallow=False):
            raise Failure(f"the downloaded {archive} is not the release's archive")

        # The updater of the build tree, on that folder and that archive; it refuses a release
        # not signed with the build's key and starts the client again.
        expected = [f"updating {folder} from {archive}", "refused: ", f"started {executable}"]
        until(lambda: all(line in log_since(updater_log, log_offset) for line in expected),
              f"the updater's log ({updater_log}) to show it took the archive and started "
              f"the client again", timeout=120)
        print("ok: the updater beside the client took the archive, refused its foreign "
              "signature and started the client again")
        pid = until(lambda: restarted_client(executable, client.pid),
                    "the client started again by the updater to show its login screen")
        print(f"ok: the client started again from {folder} shows its login screen")
        os.kill(pid, signal.SIGTERM)
    except Failure as failure:
        print(f"FAIL: {failure}")
        print("--- the updater's log since the test began:")
        print(log_since(updater_log, log_offset))
        return 1
    finally:
        if client is not None:
            client.stop()
        end_children()
    return 0


if __name__ == "__main__":
    sys.exit(main())
