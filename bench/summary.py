#!/usr/bin/env python3
"""Reads what ./bench measured and prints the results table and the targets.

  bench/summary.py RESULTS_DIR

RESULTS_DIR holds kzr-bench.json, compare.json (kzr-compare's results) and,
when the SDL host could be measured, kzr-bench-sdl.json and, for each screen
size, intro-load-WIDTHxHEIGHT.json (bench/intro_load.py's).
"""
import json
import pathlib
import platform
import sys

FRAME_BUDGET_MS = 0.5
FIRST_PICTURE_BUDGET_MS = 50
# The running intro under Xvfb, by screen: CPU as a share of one core; its memory and presents a second.
INTRO_CPU_BUDGET_PERCENT = {"640x480": 5, "1920x1080": 20}
INTRO_RSS_BUDGET_MB = 32
INTRO_PRESENTS_PER_SECOND = 60
PRESENTS_TOLERANCE = 0.5  # presents a second below 60 still counted as 60

TO_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def medians(path):
    """Median runs by benchmark name, with the run's context."""
    if not path.exists():
        return {}, {}
    data = json.loads(path.read_text())
    chosen = [run for run in data["benchmarks"] if run.get("aggregate_name") == "median"]
    # In the order the benchmarks are declared, whatever order they ran in.
    chosen.sort(key=lambda run: (run["family_index"], run["per_family_instance_index"]))
    spread = {run["run_name"]: run for run in data["benchmarks"] if run.get("aggregate_name") == "cv"}
    for run in chosen:
        cv = spread.get(run["run_name"])
        if cv:
            run["spread"] = cv["real_time"] if "cpu_ms" in run else cv["cpu_time"]
    return {run["run_name"]: run for run in chosen}, data["context"]


def cpu_ms(run):
    return run["cpu_time"] * TO_MS[run["time_unit"]]


def real_ms(run):
    return run["real_time"] * TO_MS[run["time_unit"]]


def processor():
    for line in pathlib.Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("model name"):
            return line.split(":", 1)[1].strip()
    return platform.processor() or "unknown"


def readable(ms):
    """A time in the unit that suits it."""
    if ms >= 1:
        return f"{ms:.2f} ms"
    if ms >= 1e-3:
        return f"{ms * 1e3:.2f} us"
    return f"{ms * 1e6:.1f} ns"


def time_of(run):
    """CPU time per iteration; for the first picture, the time until it came."""
    return real_ms(run) if "cpu_ms" in run else cpu_ms(run)


def short_name(run_name):
    """The benchmark's name without the options Google Benchmark adds to it."""
    return "/".join(p for p in run_name.split("/") if ":" not in p and p not in ("process_time", "manual_time"))


def figure(run):
    """The figure that matters for a benchmark, as text."""
    counters = {k: v for k, v in run.items() if k in ("audio_s_per_cpu_s", "items_per_second", "cpu_ms")}
    if "audio_s_per_cpu_s" in counters:
        return f"{counters['audio_s_per_cpu_s']:.0f} s of sound per CPU second"
    if "items_per_second" in counters and run["run_name"].startswith("MixChannels/"):
        return f"{1e9 / counters['items_per_second']:.2f} ns per channel-sample"
    if "cpu_ms" in counters:
        return f"from the start; {counters['cpu_ms']:.1f} ms of CPU until then"
    return ""


def read_comparison(path):
    try:
        return json.loads(path.read_text())
    except (OSError, ValueError):
        return None


def print_comparison(comparison):
    """kzr-compare's table: seconds of sound per CPU second, ours over each of the others."""
    print()
    print(f"Side by side: {comparison['seconds']:.0f} s of sound a run, {comparison['repetitions']} repetitions, "
          "medians; ours/this is the median of the repetitions' ratios.")
    print()
    print(f"| {'module':7} | {'player':36} | {'s of sound per CPU s':>20} | {'ours/this':>9} |")
    print(f"|{'-' * 9}|{'-' * 38}|{'-' * 22}|{'-' * 11}|")
    for module in comparison["modules"]:
        for index, player in enumerate(module["players"]):
            ratio = f"{player['ours_over_this']:.2f}" if index else ""
            print(f"| {module['name']:7} | {player['label']:36} | {player['median']:20.0f} | {ratio:>9} |")


def comparison_target(comparison):
    """Ours against the rival the target names, module by module."""
    wanted = comparison["target_ratio"]
    ratios = [(module["name"], player["ours_over_this"]) for module in comparison["modules"]
              for player in module["players"] if player["name"] == comparison["target_rival"]]
    listed = ", ".join(f"{name} {ratio:.2f}x" for name, ratio in ratios)
    met = all(ratio >= wanted for _, ratio in ratios)
    print(f"  our player at least {wanted:.0f}x libxmp at linear interpolation: {listed}: {verdict(met)}")


def verdict(ok):
    return "met" if ok else "NOT met"


def main():
    results = pathlib.Path(sys.argv[1])
    show, context = medians(results / "kzr-bench.json")
    sdl, sdl_context = medians(results / "kzr-bench-sdl.json")
    if not show:
        sys.exit("bench/summary.py: no results in " + str(results))

    print()
    print(f"Machine: {processor()}, {context['num_cpus']} CPUs; {context['date']}")
    print("Medians of the repetitions; CPU time per iteration; the spread is the repetitions'")
    print("coefficient of variation.")
    print()
    print(f"| {'benchmark':28} | {'time':>10} | {'spread':>6} | figure |")
    print(f"|{'-' * 30}|{'-' * 12}|{'-' * 8}|--------|")
    for runs in (show, sdl):
        for name, run in runs.items():
            spread = f"{100 * run['spread']:.0f} %" if "spread" in run else ""
            print(f"| {short_name(name):28} | {readable(time_of(run)):>10} | {spread:>6} | {figure(run)} |")

    comparison = read_comparison(results / "compare.json")
    if comparison:
        print_comparison(comparison)

    print()
    print("Targets:")
    if comparison:
        comparison_target(comparison)
    own = show.get("RenderFrame/own_work")
    present = next((r for n, r in sdl.items() if n.startswith("Present")), None)
    if own and present:
        total = cpu_ms(own) + cpu_ms(present)
        print(f"  frame's own work + present: {readable(cpu_ms(own))} + {readable(cpu_ms(present))} = "
              f"{readable(total)} of CPU (at most {FRAME_BUDGET_MS} ms): {verdict(total <= FRAME_BUDGET_MS)}")
    else:
        print("  frame's own work + present: the SDL host was not measured (no Xvfb)")
    first = next((r for n, r in show.items() if n.startswith("FirstPicture")), None)
    if first:
        print(f"  first picture on the headless host: {real_ms(first):.1f} ms "
              f"(at most {FIRST_PICTURE_BUDGET_MS}): {verdict(real_ms(first) <= FIRST_PICTURE_BUDGET_MS)}")
    for screen, budget in INTRO_CPU_BUDGET_PERCENT.items():
        path = results / f"intro-load-{screen}.json"
        if not path.exists():
            continue
        load = json.loads(path.read_text())
        cpu, rss, rate = load["cpu_percent_of_a_core"], load["peak_rss_mb"], load["presents_per_second"]
        ok = (cpu <= budget and rss <= INTRO_RSS_BUDGET_MB
              and rate >= INTRO_PRESENTS_PER_SECOND - PRESENTS_TOLERANCE)
        print(f"  the running intro on a {screen} Xvfb screen: {cpu:.1f} % of a core (at most {budget}), "
              f"{rss:.1f} MB peak (at most {INTRO_RSS_BUDGET_MB}), {load['threads']} threads, "
              f"{rate:.1f} presents a second ({INTRO_PRESENTS_PER_SECOND}): {verdict(ok)}")
    for name, run in show.items():
        if name.startswith("RenderFrames/"):
            print(f"  player throughput, {name.split('/', 1)[1]}: {run['audio_s_per_cpu_s']:.0f} s of sound per CPU second")


if __name__ == "__main__":
    main()
