#!/usr/bin/env python3
"""kzr-capture's memory and throughput: captures of the show of each length
given, one after the other, each pinned to the processors given. Reports, for
each, the peak resident memory of kzr-capture itself and of its ffmpeg, the
seconds of show captured per wall second, and the CPU seconds (kzr-capture
and ffmpeg together) per second of show. The peak must not grow with the
length.

  capture_bench.py --capture PATH [--seconds S ...] [--cpus LIST] [--json FILE]
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

PEAK_LIMIT_KB = 64 * 1024  # kzr-capture's own peak, at any length
POLL_SECONDS = 0.1
ENCODER = "H.264 by libx264, preset medium, CRF 18, 1280x960 yuv420p; AAC 192 kbit/s; Matroska"


def peak_kb(pid):
    """VmHWM of a live process, in kilobytes; 0 once it is gone."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as listed:
            return [int(c) for c in listed.read().split()]
    except OSError:
        return []


def capture(path, seconds, cpus, folder):
    out = os.path.join(folder, f"capture-{seconds:g}.mkv")
    start = time.perf_counter()
    child = subprocess.Popen(["taskset", "-c", cpus, path, out, "--seconds", str(seconds)],
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    own = encoder = 0
    while child.poll() is None:
        own = max(own, peak_kb(child.pid))
        for c in children(child.pid):
            encoder = max(encoder, peak_kb(c))
        time.sleep(POLL_SECONDS)
    wall = time.perf_counter() - start
    errors = child.stderr.read().decode(errors="replace").strip()
    if child.returncode != 0:
        sys.exit(f"capture_bench: kzr-capture failed: {errors}")
    os.unlink(out)
    return own, encoder, wall


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--capture", required=True, help="the kzr-capture program")
    parser.add_argument("--seconds", type=float, nargs="+", default=[60, 600])
    parser.add_argument("--cpus", default="0-%d" % (os.cpu_count() - 1), help="taskset's list")
    parser.add_argument("--json")
    args = parser.parse_args()

    results = {"encoder": ENCODER, "cpus": args.cpus, "runs": []}
    with tempfile.TemporaryDirectory(prefix="kzr-capture-bench-") as folder:
        for seconds in args.seconds:
            before = os.times()
            own, encoder, wall = capture(args.capture, seconds, args.cpus, folder)
            after = os.times()
            cpu = (after.children_user - before.children_user) + (after.children_system - before.children_system)
            results["runs"].append({"seconds": seconds, "peak_kb": own, "ffmpeg_peak_kb": encoder, "wall": wall,
                                    "cpu": cpu})

    print(f"\nkzr-capture at 60 fps, on CPUs {args.cpus}; the encoder: {ENCODER}.\n")
    print("| show | kzr-capture peak | ffmpeg peak | s of show per wall s | CPU s per s of show |")
    print("|---|---|---|---|---|")
    for r in results["runs"]:
        print(f"| {r['seconds']:g} s | {r['peak_kb'] / 1024:.1f} MB | {r['ffmpeg_peak_kb'] / 1024:.1f} MB | "
              f"{r['seconds'] / r['wall']:.2f} | {r['cpu'] / r['seconds']:.2f} |")
    peaks = [r["peak_kb"] for r in results["runs"]]
    flat = max(peaks) <= PEAK_LIMIT_KB and max(peaks) <= min(peaks) * 1.05
    results["met"] = flat
    print(f"\nTarget: kzr-capture's peak at most {PEAK_LIMIT_KB // 1024} MB and not growing with the length: "
          + ", ".join(f"{p / 1024:.1f} MB" for p in peaks) + f": {'met' if flat else 'NOT met'}")
    if args.json:
        with open(args.json, "w") as out:
            json.dump(results, out, indent=1)


if __name__ == "__main__":
    main()
