#!/usr/bin/env python3
"""Stops a whole process again and again, as a loaded desktop stalls a program.

  stall.py PID STOP_MS EVERY_MS REPORT

Stops PID (SIGSTOP) for STOP_MS, lets it go on (SIGCONT), and starts the next
stop EVERY_MS after the last began, until PID ends or this gets SIGTERM; it
then lets PID go on and writes to REPORT how many stops it made and the
longest, as measured: a stop longer than asked tells a stopper that the
machine kept waiting, not the program.
"""
import os
import signal
import sys
import time


def send(pid, sig):
    """Sends sig to pid; False when pid has ended."""
    try:
        os.kill(pid, sig)
        return True
    except ProcessLookupError:
        return False


def main(pid, stop_ms, every_ms, report_path):
    ending = []
    signal.signal(signal.SIGTERM, lambda *_: ending.append(True))
    stops, longest = 0, 0.0
    began = time.monotonic()
    while not ending and send(pid, signal.SIGSTOP):
        stopped = time.monotonic()
        time.sleep(stop_ms / 1000)
        if not send(pid, signal.SIGCONT):
            break
        stops, longest = stops + 1, max(longest, time.monotonic() - stopped)
        began += every_ms / 1000
        time.sleep(max(0.0, began - time.monotonic()))
    send(pid, signal.SIGCONT)
    with open(report_path, "w") as report:
        report.write("%d stops of %d ms every %d ms, the longest %.1f ms\n" % (stops, stop_ms, every_ms, longest * 1000))
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 5:
        print("usage: stall.py PID STOP_MS EVERY_MS REPORT", file=sys.stderr)
        sys.exit(2)
    sys.exit(main(int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]))
