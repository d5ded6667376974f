#!/usr/bin/env python3
"""The updater on Windows, under Wine: the real updater.exe (MinGW, static) installs signed
archives over an installation of a stand-in client (tavri-chat.exe), with Windows' own rules on
open and running files and Windows paths with backslashes. After every refusal or failure the old
version is intact and the old client is started again.

Usage: updater_test.py PREFIX PROGRAM_DIR RELEASE_TOOL"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

from wine_session import LIMIT_S, Failure, environment, need_wine, skip

prefix, programs, release_tool = sys.argv[1], sys.argv[2], sys.argv[3]
drive_c = os.path.join(prefix, "drive_c")
keys = tempfile.mkdtemp(prefix="tavri-wine-keys-")
secret_key = os.path.join(keys, "update.key")
public_key = os.path.join(keys, "update_key.pub")


def windows_path(path):
    """The Windows name of a path inside the prefix's drive C:."""
    relative = os.path.relpath(path, drive_c)
    if relative.startswith(".."):
        raise Failure(f"{path} is not on drive C: of the prefix")
    return "C:\\" + relative.replace("/", "\\")


def release_files(version, extra=None):
    files = {"tavri-chat.exe": ("file", os.path.join(programs, "tavri-chat.exe")),
             "version.txt": ("text", version), "lib/core.txt": ("text", version),
             "updater/updater.exe": ("file", os.path.join(programs, "updater", "updater.exe")),
             "updater/update_key.pub": ("file", public_key)}
    files.update(extra or {})
    return files


def signed_archive(path, files, tamper=False):
    unsigned = path + ".zip-only"
    with zipfile.ZipFile(unsigned, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, (kind, value) in files.items():
            info = zipfile.ZipInfo(name)
            info.external_attr = 0o644 << 16
            if kind == "file":
                with open(value, "rb") as source:
                    archive.writestr(info, source.read())
            else:
                archive.writestr(info, value)
    subprocess.run([release_tool, "sign", secret_key, unsigned, path], check=True,
                   stdout=subprocess.DEVNULL)
    os.remove(unsigned)
    if tamper:
        with open(path, "r+b") as archive:
            archive.seek(40)
            byte = archive.read(1)
            archive.seek(40)
            archive.write(bytes([byte[0] ^ 0xFF]))


class Installation:
    def __init__(self, name):
        self.root = os.path.join(drive_c, "tavri-updater-tests", name)
        shutil.rmtree(self.root, ignore_errors=True)
        self.install = os.path.join(self.root, "Tavri Chat")
        self.report = os.path.join(self.root, "client-report.txt")
        self.archive = os.path.join(self.root, "Temp", "tavrichat_update.zip")
        os.makedirs(os.path.dirname(self.archive))
        for name, (kind, value) in release_files("1").items():
            target = os.path.join(self.install, name)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            if kind == "file":
                shutil.copyfile(value, target)
            else:
                with open(target, "w") as out:
                    out.write(value)
        self.reports_read = 0

    def env(self, **extra):
        env = environment(prefix)
        env["TAVRI_FAKE_CLIENT_REPORT"] = windows_path(self.report)
        env["TAVRI_UPDATER_WAIT_LIMIT_MS"] = "30000"
        env.update(extra)
        return env

    def client(self):
        return os.path.join(self.install, "tavri-chat.exe")

    def updater_command(self):
        return ["wine", os.path.join(self.install, "updater", "updater.exe"),
                windows_path(self.archive), windows_path(self.client()),
                windows_path(self.install)]

    def update(self, **extra):
        done = subprocess.run(self.updater_command(), env=self.env(**extra),
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=LIMIT_S)
        return done.returncode

    def recover(self):
        done = subprocess.run(["wine", os.path.join(self.install, "updater", "updater.exe"),
                               "--recover", windows_path(self.install)], env=self.env(),
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=LIMIT_S)
        return done.returncode

    def next_report(self):
        """The next line a started client reported (it runs detached, so it is awaited)."""
        deadline = time.monotonic() + LIMIT_S
        while time.monotonic() < deadline:
            if os.path.exists(self.report):
                with open(self.report) as report:
                    lines = report.read().split("\n")[:-1]
                if len(lines) > self.reports_read:
                    self.reports_read += 1
                    return lines[self.reports_read - 1]
            time.sleep(0.02)  # polling the report file for the client's line
        raise Failure("no client reported its start")

    def version(self):
        def read(name):
            try:
                with open(os.path.join(self.install, name)) as text:
                    return text.read()
            except FileNotFoundError:
                return "missing"
        return f"{read('version.txt')} {read('lib/core.txt')}"

    def log(self):
        try:
            with open(os.path.join(self.install, "updater", "updater.log")) as log:
                return log.read()
        except FileNotFoundError:
            return ""


def expect(condition, what):
    if not condition:
        raise Failure(what)


def refused(name, files, code, tamper=False, env=None):
    def scenario():
        inst = Installation(name)
        signed_archive(inst.archive, files, tamper=tamper)
        got = inst.update(**(env or {}))
        expect(got == code, f"the updater exited with {got}, expected {code}:\n{inst.log()}")
        expect(inst.next_report() == "1 1", "the old client was not started again")
        expect(inst.version() == "1 1", f"the installation changed: {inst.version()}")
        for stray in ("evil.txt",):
            expect(not os.path.exists(os.path.join(inst.root, stray)), "an entry escaped")
            expect(not os.path.exists(os.path.join(drive_c, stray)), "an entry escaped to C:")
    return scenario


def over_running_client():
    inst = Installation("running")
    signed_archive(inst.archive, release_files("2"))
    client = subprocess.Popen(["wine", inst.client()], env=inst.env(), stdin=subprocess.PIPE,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        expect(inst.next_report() == "1 1", "the old client did not start")
        updater = subprocess.Popen(inst.updater_command(), env=inst.env(),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + LIMIT_S
        while "waiting for" not in inst.log():
            expect(updater.poll() is None, f"the updater did not wait:\n{inst.log()}")
            expect(time.monotonic() < deadline, "the updater never said it waits")
            time.sleep(0.02)  # polling the updater's log for its wait
        expect(inst.version() == "1 1", "files changed while the client ran")
        client.stdin.close()
        client.wait(timeout=LIMIT_S)
        code = updater.wait(timeout=LIMIT_S)
    finally:
        if client.poll() is None:
            client.kill()
    expect(code == 0, f"the updater exited with {code}:\n{inst.log()}")
    expect(inst.next_report() == "2 2", "the new client was not started")
    expect(inst.version() == "2 2", f"not installed: {inst.version()}")
    expect(not os.path.exists(inst.archive), "the archive was left behind")


def dropped_file_removed():
    inst = Installation("dropped")
    signed_archive(inst.archive, release_files("2", {"plugins/old.dll": ("text", "old")}))
    expect(inst.update() == 0, f"the first update failed:\n{inst.log()}")
    expect(inst.next_report() == "2 2", "the first new client was not started")
    expect(os.path.exists(os.path.join(inst.install, "plugins", "old.dll")), "not installed")
    signed_archive(inst.archive, release_files("3"))
    expect(inst.update() == 0, f"the second update failed:\n{inst.log()}")
    expect(inst.next_report() == "3 3", "the second new client was not started")
    expect(not os.path.exists(os.path.join(inst.install, "plugins", "old.dll")),
           "a file the new release dropped is still there")


def killed_half_way_recovered():
    inst = Installation("killed")
    signed_archive(inst.archive, release_files("2"))
    code = inst.update(TAVRI_UPDATER_TEST_FAULT="kill-after-swaps:2")
    expect(code != 0, "the updater was not killed half-way")
    expect(os.path.exists(os.path.join(inst.install, ".tavri-update", "plan")),
           f"the killed updater left no plan of its swap:\n{inst.log()}")
    got = inst.recover()
    expect(got == 0, f"recovery exited with {got}:\n{inst.log()}")
    expect("the version installed before the interrupted update is back" in inst.log(),
           f"recovery did not undo the interrupted swap:\n{inst.log()}")
    expect(inst.version() == "1 1", f"the old version is not back: {inst.version()}")
    expect(os.path.exists(inst.client()), "the old client is gone")


SCENARIOS = [
    ("an update over a running client waits, swaps and starts the new client",
     over_running_client),
    ("a file the new release dropped is removed", dropped_file_removed),
    ("a tampered signature is refused", refused("tampered", release_files("2"), 6, tamper=True)),
    ("an entry with ..\\ is refused",
     refused("dotdot", release_files("2", {"..\\evil.txt": ("text", "x")}), 7)),
    ("an entry with ../ is refused",
     refused("dotdot-slash", release_files("2", {"../evil.txt": ("text", "x")}), 7)),
    ("an absolute entry is refused",
     refused("absolute", release_files("2", {"C:/evil.txt": ("text", "x")}), 7)),
    ("a rooted entry is refused",
     refused("rooted", release_files("2", {"/evil.txt": ("text", "x")}), 7)),
    ("a failure half-way is rolled back",
     refused("failed", release_files("2"), 8,
             env={"TAVRI_UPDATER_TEST_FAULT": "fail-after-swaps:2"})),
    ("a kill half-way is recovered by the next run", killed_half_way_recovered),
]


def main():
    need_wine(prefix)
    if not os.path.exists(os.path.join(programs, "updater", "updater.exe")):
        skip("the Windows updater was not built"
             " (no MinGW libsodium and libzip: scripts/mingw-deps)")
    subprocess.run([release_tool, "keygen", secret_key, public_key], check=True,
                   stdout=subprocess.DEVNULL)
    ok = True
    only = os.environ.get("TAVRI_WINE_UPDATER_SCENARIOS")
    for name, scenario in SCENARIOS:
        if only and name not in only.split("|"):
            continue
        try:
            scenario()
            print(f"PASS: {name}", flush=True)
        except (Failure, subprocess.SubprocessError, OSError) as problem:
            print(f"FAIL: {name}\n    {problem}", flush=True)
            ok = False
    shutil.rmtree(keys, ignore_errors=True)
    return 0 if ok else 1


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as failure:
        print(f"FAIL: {failure}", flush=True)
        sys.exit(1)
