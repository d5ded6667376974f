#!/usr/bin/env python3
"""Push-to-talk under Wine: from SendInput of the key-down in another Wine process to the
microphone switch set by the callback of the client's own hook (key watcher, hook procedure,
queued task on the message loop), in the hook driver of tests/windows. Prints the distribution
over a few hundred presses next to its goal; exits non-zero when the goal is missed.

Usage: wine_hook_latency.py SOURCE_DIR PREFIX PROGRAM_DIR"""

import os
import subprocess
import sys

source_dir, prefix, programs = sys.argv[1:4]
sys.path.insert(0, os.path.join(source_dir, "tests", "windows"))
from wine_session import Failure, Program, run  # noqa: E402

PRESSES = 300
WARM_UP = 20
GOAL_P99_MS = 5.0


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[int(fraction * (len(ordered) - 1))]


def main():
    subprocess.run(["bash", os.path.join(source_dir, "tests", "windows", "wine_prefix.sh"),
                    prefix], check=True, stdout=subprocess.DEVNULL)
    driver = Program(prefix, os.path.join(programs, "ptt-hook-driver.exe"))
    try:
        driver.until("ready")
        driver.send("key 163")
        driver.until("key")
        driver.send("install")
        if driver.until("installed")[-1] != "installed 1":
            raise Failure("the hook was not installed")
        events = ["kd:163", "ku:163"] * (WARM_UP + PRESSES)
        sent = [int(line.split()[1]) for line in
                run(prefix, os.path.join(programs, "send-input.exe"), *events)]
        driver.send("sync")
        lines = driver.until("synced")
    finally:
        driver.send("quit")
        driver.close()
    downs = [int(line.split()[2]) for line in lines if line.startswith("edge down")]
    if len(downs) != WARM_UP + PRESSES:
        raise Failure(f"{len(downs)} key-down edges for {WARM_UP + PRESSES} presses")
    latencies = [(edge - start) / 1000.0 for edge, start in zip(downs, sent[0::2])][WARM_UP:]
    p50, p99 = percentile(latencies, 0.5), percentile(latencies, 0.99)
    print(f"wine hook key-down to microphone on: p50 {p50:.3f} ms, p99 {p99:.3f} ms,"
          f" max {max(latencies):.3f} ms (goal p99 < {GOAL_P99_MS} ms) over {PRESSES} presses")
    return 0 if p99 < GOAL_P99_MS else 1


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as failure:
        print(f"FAIL: {failure}")
        sys.exit(1)
