#!/usr/bin/env python3
"""Whole-process comparison: kzr-render against kzr-bench-xmp-render (libxmp
at linear interpolation), each rendering the same module from the start of its
song for the same length into the same file (/dev/null by default), each run a
process of its own pinned to one processor. Runs are interleaved: every
repetition takes the modules in a new random order and each module's two
programs one after the other in a random order, so that the runs a ratio
compares lie close together in time. One round before them is not counted.

  compare_process.py --bin DIR --modules DIR [--seconds S] [--repetitions N]
                     [--cpu N] [--out FILE] [--json FILE]
"""
import argparse
import json
import os
import random
import statistics
import subprocess
import sys
import time

TARGET_RATIO = 2.0  # kzr-render at least twice as fast as libxmp, whole process
SHUFFLE_SEED = 20261222


def run(command, cpu):
    """Wall and CPU seconds (user + system) of one process."""
    start = time.perf_counter()
    child = subprocess.Popen(["taskset", "-c", str(cpu)] + command,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    errors = child.stderr.read().decode(errors="replace").strip()
    child.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"compare_process: {' '.join(command)} failed: {errors}")
    return wall, usage.ru_utime + usage.ru_stime


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin", required=True, help="the build folder with kzr-render and bench/")
    parser.add_argument("--modules", required=True, help="a folder of .mod files")
    parser.add_argument("--seconds", type=float, default=600)
    parser.add_argument("--repetitions", type=int, default=11)
    parser.add_argument("--cpu", type=int, default=os.cpu_count() - 1)
    parser.add_argument("--out", default="/dev/null")
    parser.add_argument("--json")
    args = parser.parse_args()

    modules = sorted(f[:-4] for f in os.listdir(args.modules) if f.endswith(".mod"))
    programs = {
        "kzr-render": lambda m: [f"{args.bin}/kzr-render", m, args.out, "--seconds", str(args.seconds)],
        "libxmp": lambda m: [f"{args.bin}/bench/kzr-bench-xmp-render", m, args.out, str(args.seconds)],
    }
    figures = {m: {p: {"wall": [], "cpu": []} for p in programs} for m in modules}
    ratios = {m: {"wall": [], "cpu": []} for m in modules}
    rng = random.Random(SHUFFLE_SEED)
    for repetition in range(-1, args.repetitions):
        rng.shuffle(modules)
        for module in modules:
            order = list(programs)
            rng.shuffle(order)
            got = {p: run(programs[p](f"{args.modules}/{module}.mod"), args.cpu) for p in order}
            if repetition < 0:
                continue
            for p, (wall, cpu) in got.items():
                figures[module][p]["wall"].append(wall)
                figures[module][p]["cpu"].append(cpu)
            ratios[module]["wall"].append(got["libxmp"][0] / got["kzr-render"][0])
            ratios[module]["cpu"].append(got["libxmp"][1] / got["kzr-render"][1])
        if sys.stderr.isatty():
            print(f"\rrepetition {repetition + 1} of {args.repetitions}", end="", file=sys.stderr)
    if sys.stderr.isatty():
        print(file=sys.stderr)

    modules.sort()
    print(f"\nWhole process: {args.seconds:g} s of sound into {args.out}, each run pinned to CPU {args.cpu}, "
          f"{args.repetitions} interleaved repetitions; medians; libxmp/kzr-render is the median of the "
          "repetitions' ratios.\n")
    print("| module | program | wall s | CPU s | libxmp / kzr-render, wall | CPU |")
    print("|---|---|---|---|---|---|")
    results = {"seconds": args.seconds, "repetitions": args.repetitions, "target_ratio": TARGET_RATIO, "modules": []}
    met = True
    for module in modules:
        entry = {"name": module}
        for p in programs:
            wall = statistics.median(figures[module][p]["wall"])
            cpu = statistics.median(figures[module][p]["cpu"])
            entry[p] = {"wall": wall, "cpu": cpu}
            ratio = ""
            if p == "libxmp":
                entry["ratio_wall"] = statistics.median(ratios[module]["wall"])
                entry["ratio_cpu"] = statistics.median(ratios[module]["cpu"])
                ratio = f"{entry['ratio_wall']:.2f} | {entry['ratio_cpu']:.2f}"
                met = met and min(entry["ratio_wall"], entry["ratio_cpu"]) >= TARGET_RATIO
            else:
                ratio = " | "
            print(f"| {module} | {p} | {wall:.3f} | {cpu:.3f} | {ratio} |")
        results["modules"].append(entry)
    listed = ", ".join(f"{e['name']} {e['ratio_wall']:.2f}x wall, {e['ratio_cpu']:.2f}x CPU"
                       for e in results["modules"])
    print(f"\nTarget: kzr-render at least {TARGET_RATIO:g}x libxmp, whole process, on every module: "
          f"{listed}: {'met' if met else 'NOT met'}")
    results["met"] = met
    if args.json:
        with open(args.json, "w") as out:
            json.dump(results, out, indent=1)


if __name__ == "__main__":
    main()
