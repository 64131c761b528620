#!/usr/bin/env python3
"""The running native intro's cost under a private Xvfb, as a person's machine
without a GPU sees it.

  bench/intro_load.py KZR PRESENT_COUNTER.so WIDTHxHEIGHT SECONDS OUT.json

Starts Xvfb with one screen of the size, the intro on it (full screen, the
renderer it chooses by itself, SDL's dummy sound device), waits for its window
and a few seconds more, then measures for SECONDS the whole process's CPU time
(every thread), ends it with F12 and writes to OUT.json: the CPU as a share of
one core, the peak resident memory, the threads, and the presents a second
(counted by the preloaded PRESENT_COUNTER.so).
"""
import json
import os
import subprocess
import sys
import tempfile
import time

SETTLE_SECONDS = 3     # after the window appears: the show past its start
START_LIMIT = 15       # for Xvfb and the window
EXIT_LIMIT = 10        # from F12 to the end
WINDOW_NAME = "^KZR 1998 - \\[Morvath Intro\\]$"
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS  # utime, stime of every thread


def status(pid, key):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith(key + ":"):
            return int(line.split()[1])
    raise KeyError(key)


def start_xvfb(size):
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", size + "x24", "-nolisten", "tcp"],
                            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as displays:
        display = displays.readline().strip()
    if not display:
        sys.exit("intro_load.py: Xvfb did not start")
    return xvfb, ":" + display


def main(kzr, counter, size, seconds, out_path):
    xvfb, display = start_xvfb(size)
    presents_file = tempfile.NamedTemporaryFile(prefix="kzr-presents-", delete=False).name
    env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy", LD_PRELOAD=os.path.abspath(counter),
               KZR_PRESENTS_OUT=presents_file)
    for name in ("SDL_RENDER_DRIVER", "SDL_FRAMEBUFFER_ACCELERATION", "SDL_VIDEODRIVER"):
        env.pop(name, None)
    intro = subprocess.Popen([kzr], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = subprocess.run(["xdotool", "search", "--sync", "--name", WINDOW_NAME], env=env, timeout=START_LIMIT,
                                capture_output=True, text=True, check=True).stdout.split()[0]
        time.sleep(SETTLE_SECONDS)
        cpu_before, wall_before = cpu_seconds(intro.pid), time.monotonic()
        time.sleep(seconds)
        cpu_after, wall_after = cpu_seconds(intro.pid), time.monotonic()
        threads = status(intro.pid, "Threads")
        peak_kb = status(intro.pid, "VmHWM")
        subprocess.run(["xdotool", "key", "--window", window, "F12"], env=env, check=True)
        intro.wait(timeout=EXIT_LIMIT)
        count, span = open(presents_file).read().split()
    finally:
        if intro.poll() is None:
            intro.kill()
            intro.wait()
        xvfb.terminate()
        xvfb.wait()
        os.unlink(presents_file)
    result = {
        "screen": size,
        "seconds": wall_after - wall_before,
        "cpu_percent_of_a_core": 100 * (cpu_after - cpu_before) / (wall_after - wall_before),
        "peak_rss_mb": peak_kb / 1024,
        "threads": threads,
        "presents_per_second": int(count) / float(span) if float(span) > 0 else 0.0,
        "exit_code": intro.returncode,
    }
    with open(out_path, "w") as out:
        json.dump(result, out, indent=1)
    print(f"the intro on a {size} screen: {result['cpu_percent_of_a_core']:.1f} % of a core, "
          f"{result['peak_rss_mb']:.1f} MB peak, {threads} threads, "
          f"{result['presents_per_second']:.1f} presents a second")


if __name__ == "__main__":
    if len(sys.argv) != 6:
        sys.exit("usage: bench/intro_load.py KZR PRESENT_COUNTER.so WIDTHxHEIGHT SECONDS OUT.json")
    main(sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4]), sys.argv[5])
