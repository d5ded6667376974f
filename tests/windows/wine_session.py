"""Windows programs under Wine for the suite's Windows tests: the shared prefix (made by the
WinePrefix fixture test) and programs whose standard output is read line by line.

A wait for a line is bounded only so that a fault ends the test instead of hanging it; every
step waits for the line that proves its precondition, never for a fixed time."""

import os
import queue
import shutil
import subprocess
import sys
import threading

# Bound of one wait: generous, for a loaded machine; reached only when something is wrong.
LIMIT_S = 60.0


def skip(reason):
    """A test that cannot run here: exit 77 (a skip CTest shows), or a failure where CI is set."""
    print(f"SKIP: {reason}", flush=True)
    ci = os.environ.get("CI", "")
    sys.exit(1 if ci and ci != "false" else 77)


class Failure(Exception):
    pass


def environment(prefix):
    env = dict(os.environ)
    env.update(WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    return env


def need_wine(prefix):
    if shutil.which("wine") is None:
        skip("wine is not installed (Debian packages wine, wine64)")
    if not os.path.exists(os.path.join(prefix, ".tavri-ready")):
        raise Failure(f"the Wine prefix {prefix} was not made (the WinePrefix test failed?)")


class Program:
    """A Windows program under Wine with its standard input and output as pipes."""

    def __init__(self, prefix, exe, *args):
        self.name = os.path.basename(exe)
        self.process = subprocess.Popen(
            ["wine", exe, *args], env=environment(prefix), stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.lines = queue.Queue()
        self.log = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\r\n"))
        self.lines.put(None)

    def next_line(self):
        try:
            line = self.lines.get(timeout=LIMIT_S)
        except queue.Empty:
            raise Failure(f"{self.name}: no output for {LIMIT_S:.0f} s; so far: {self.log}")
        if line is None:
            raise Failure(f"{self.name} ended (code {self.process.wait()}); output: {self.log}")
        self.log.append(line)
        return line

    def until(self, wanted):
        """The lines up to and including the first that is `wanted` (or starts with it + ' ')."""
        seen = []
        while True:
            line = self.next_line()
            seen.append(line)
            if line == wanted or line.startswith(wanted + " "):
                return seen

    def send(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()

    def stop(self):
        """Ends a program that waits for nothing on its input (a window)."""
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()

    def close(self):
        if self.process.poll() is None:
            try:
                self.process.stdin.close()
            except OSError:
                pass
            try:
                self.process.wait(timeout=LIMIT_S)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def run(prefix, exe, *args):
    """Runs a program to its end; its output lines."""
    done = subprocess.run(["wine", exe, *args], env=environment(prefix), capture_output=True,
                          text=True, timeout=LIMIT_S)
    if done.returncode != 0:
        raise Failure(f"{os.path.basename(exe)} {' '.join(args)} exited with {done.returncode}:"
                      f" {done.stdout} {done.stderr}")
    return done.stdout.splitlines()
