#!/usr/bin/env python3
"""How soon the native intro's music starts, and how soon F12 ends it, on an
idle machine with a PulseAudio server.

  bench/sound_start.py KZR KZR_RENDER MUSIC SOUND_START.so RUNS OUT.json

Runs tests/sdl/run-pulse-check's idle case RUNS times with SOUND_START.so
preloaded into the intro, which notes when the 50th frame is presented (the
music starts right after it), when the sound device opens and when the sound
callback first hands the device music: nothing is queued on the device ahead
of it, so the server plays it from then on. Writes to OUT.json, and prints,
the median and the largest of each span, of the time from F12 to the end of
the process as the check measures it, and of the intro's peak resident memory.
"""
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "..", "tests", "sdl", "run-pulse-check")
SECONDS = 6  # of show a run, before F12
F12_LINE = re.compile(r"F12 ended the intro in about (\d+) ms")


def one_run(kzr, kzr_render, music, library, work):
    private = tempfile.mkdtemp(prefix="kzr-sound-start-")
    try:
        os.chmod(private, 0o777)  # the intro may run as nobody
        preloaded = os.path.join(private, os.path.basename(library))
        shutil.copy(library, preloaded)
        os.chmod(preloaded, 0o755)
        notes = os.path.join(private, "start")
        env = dict(os.environ, KZR_PULSE_INTRO_ENV=f"LD_PRELOAD={preloaded} KZR_SOUND_START_OUT={notes}")
        done = subprocess.run([CHECK, kzr, kzr_render, music, work, "idle", str(SECONDS)], env=env,
                              capture_output=True, text=True)
        if done.returncode != 0:
            sys.exit("sound_start.py: the check failed:\n" + done.stdout + done.stderr)
        frame50, opened, first, peak_kb = (float(field) for field in open(notes).read().split())
        f12 = int(F12_LINE.search(done.stdout).group(1))
        return {"open_ms": (opened - frame50) * 1000, "first_sound_ms": (first - frame50) * 1000, "f12_ms": f12,
                "peak_rss_mb": peak_kb / 1024}
    finally:
        shutil.rmtree(private)


def main(kzr, kzr_render, music, library, runs, out_path):
    work = tempfile.mkdtemp(prefix="kzr-sound-start-work-")
    try:
        results = [one_run(kzr, kzr_render, music, library, work) for _ in range(runs)]
    finally:
        shutil.rmtree(work)
    summary = {}
    for key in ("open_ms", "first_sound_ms", "f12_ms", "peak_rss_mb"):
        values = [result[key] for result in results]
        summary[key] = {"median": statistics.median(values), "max": max(values)}
    with open(out_path, "w") as out:
        json.dump({"runs": results, "summary": summary}, out, indent=1)
    print("the music's start after frame 50, %d runs: the device opens in %.1f ms (at most %.1f), the first music"
          " reaches it in %.1f ms (at most %.1f); F12 ends the intro in %d ms (at most %d); peak memory %.1f MB"
          " (at most %.1f)"
          % (runs, summary["open_ms"]["median"], summary["open_ms"]["max"], summary["first_sound_ms"]["median"],
             summary["first_sound_ms"]["max"], summary["f12_ms"]["median"], summary["f12_ms"]["max"],
             summary["peak_rss_mb"]["median"], summary["peak_rss_mb"]["max"]))


if __name__ == "__main__":
    if len(sys.argv) != 7:
        sys.exit("usage: bench/sound_start.py KZR KZR_RENDER MUSIC SOUND_START.so RUNS OUT.json")
    main(*sys.argv[1:5], int(sys.argv[5]), sys.argv[6])
