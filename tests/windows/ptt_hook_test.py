#!/usr/bin/env python3
"""The push-to-talk hook under Wine: the client's own Windows key watcher (low-level keyboard
and mouse hooks) and hook logic, in the hook driver, fed by SendInput from another Wine process
while a third, a window with the keyboard focus, stands for the game in the foreground.

Each case sets the hook up, sends its input and then a sentinel key, and checks three things:
what the watcher reported (every key and side button once, nothing else), what the hook made of
it (edges, captured key) and what the focused window received (everything, in order).

Usage: ptt_hook_test.py PREFIX PROGRAM_DIR"""

import os
import sys

from wine_session import Failure, Program, need_wine, run, skip

SENTINEL = 145  # Scroll Lock, never a key of these cases

# Virtual-key codes as a window receives them: the low-level hook tells left and right apart,
# window messages name the modifier alone.
WINDOW_CODE = {160: 16, 161: 16, 162: 17, 163: 17, 164: 18, 165: 18}

REPEAT = ["kd:163"] * 12

CASES = [
    # (name, commands before the input, input, what the hook does)
    ("capture takes the next key-down only", ["capture"],
     ["kd:65", "ku:65", "kd:66", "ku:66"], ["captured 65"]),
    ("capture takes the back button", ["capture"], ["xd:1", "xu:1"], ["captured 5"]),
    ("capture takes the forward button", ["capture"], ["xd:2", "xu:2"], ["captured 6"]),
    ("capture passes over the left button", ["capture"],
     ["ld", "lu", "kd:66", "ku:66"], ["captured 66"]),
    ("capture during an Alt combination takes Alt", ["capture"],
     ["kd:164", "kd:65", "ku:65", "ku:164"], ["captured 164"]),
    ("a held key with auto-repeat: one down, one up", ["key 163"],
     REPEAT + ["ku:163"], ["edge down", "edge up"]),
    ("other keys are ignored", ["key 163"],
     ["kd:65", "ku:65", "kd:162", "ku:162", "kd:161", "ku:161"], []),
    ("a release without a press does nothing", ["key 163"], ["ku:163"], []),
    ("the key with Alt held (WM_SYSKEYDOWN/UP)", ["key 65"],
     ["kd:164", "kd:65", "kd:65", "ku:65", "ku:164"], ["edge down", "edge up"]),
    ("left Alt as the key", ["key 164"],
     ["kd:164", "kd:164", "kd:66", "ku:66", "ku:164"], ["edge down", "edge up"]),
    ("the back button as the key", ["key 5"],
     ["xd:1", "xu:1", "xd:2", "xu:2"], ["edge down", "edge up"]),
    ("the forward button as the key, other buttons between", ["key 6"],
     ["xd:2", "xd:1", "xu:1", "ld", "lu", "xu:2"], ["edge down", "edge up"]),
    ("the key during a capture is captured, not pushed", ["key 163", "capture"],
     ["kd:163", "ku:163"], ["captured 163"]),
]


def expected_seen(events):
    seen = []
    for event in events:
        kind, _, value = event.partition(":")
        if kind in ("kd", "ku"):
            seen.append(f"seen {'down' if kind == 'kd' else 'up'} {value}")
        elif kind in ("xd", "xu"):
            seen.append(f"seen {'down' if kind == 'xd' else 'up'} {4 + int(value)}")
    return seen


def expected_window(events):
    received = []
    for event in events:
        kind, _, value = event.partition(":")
        if kind in ("kd", "ku"):
            code = WINDOW_CODE.get(int(value), int(value))
            received.append(f"key {'down' if kind == 'kd' else 'up'} {code}")
        elif kind in ("xd", "xu"):
            received.append(f"button {'down' if kind == 'xd' else 'up'} {value}")
    return received


def effects(lines):
    found = []
    for line in lines:
        words = line.split()
        if words[0] == "edge":
            found.append(" ".join(words[:2]))
        elif words[0] == "captured":
            found.append(line)
    return found


class HookSession:
    def __init__(self, prefix, programs):
        self.prefix = prefix
        self.send_input = os.path.join(programs, "send-input.exe")
        self.target = Program(prefix, os.path.join(programs, "key-target.exe"))
        self.target.until("focused")
        self.driver = Program(prefix, os.path.join(programs, "ptt-hook-driver.exe"))
        self.driver.until("ready")
        # The cursor over the focused window, where the side buttons' clicks go.
        run(prefix, self.send_input, "mv:100,100")

    def command(self, command):
        self.driver.send(command)
        answer = {"install": "installed", "remove": "removed", "capture": "capturing"}
        self.driver.until(answer.get(command, command.split()[0]))

    def play(self, events):
        """Sends the events and a sentinel key; what the driver and the window made of them."""
        sent = events + [f"kd:{SENTINEL}", f"ku:{SENTINEL}"]
        run(self.prefix, self.send_input, *sent)
        # SendInput returns once the low-level hooks have been called, so every task they queued
        # is ahead of this command on the driver's message loop.
        self.driver.send("sync")
        driver_lines = self.driver.until("synced")[:-1]
        window_lines = self.target.until(f"key up {SENTINEL}")
        return sent, driver_lines, window_lines

    def close(self):
        self.driver.send("quit")
        self.driver.close()
        self.target.stop()


def check(name, sent, driver_lines, window_lines, wanted_effects, hooked=True):
    problems = []
    seen = [line for line in driver_lines if line.startswith("seen ")]
    wanted_seen = expected_seen(sent) if hooked else []
    if seen != wanted_seen:
        problems.append(f"watcher reported {seen}, expected {wanted_seen}")
    if effects(driver_lines) != wanted_effects:
        problems.append(f"hook did {effects(driver_lines)}, expected {wanted_effects}")
    if window_lines != expected_window(sent):
        problems.append(f"the focused window received {window_lines},"
                        f" expected {expected_window(sent)}")
    print(f"{'FAIL' if problems else 'PASS'}: {name}", flush=True)
    for problem in problems:
        print(f"    {problem}", flush=True)
    return not problems


def main():
    prefix, programs = sys.argv[1], sys.argv[2]
    need_wine(prefix)
    if not os.path.exists(os.path.join(programs, "ptt-hook-driver.exe")):
        skip("the Windows programs were not built (no MinGW-w64 compiler)")
    session = HookSession(prefix, programs)
    ok = True
    try:
        session.command("install")
        if session.driver.log[-1] != "installed 1":
            raise Failure(f"the hook was not installed: {session.driver.log[-1]}")
        for name, commands, events, wanted in CASES:
            for command in commands:
                session.command(command)
            ok &= check(name, *session.play(events), wanted)
        # Removed, the hook hears nothing more, and the keys still reach the window.
        session.command("key 65")
        session.command("remove")
        ok &= check("after removal nothing is watched", *session.play(["kd:65", "ku:65"]), [],
                    hooked=False)
        # Installed again, it works again.
        session.command("install")
        session.command("key 65")
        ok &= check("installed again", *session.play(["kd:65", "ku:65"]),
                    ["edge down", "edge up"])
    finally:
        session.close()
    return 0 if ok else 1


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as failure:
        print(f"FAIL: {failure}", flush=True)
        sys.exit(1)
