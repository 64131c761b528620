#!/usr/bin/env python3
"""Counts the dropouts in a recording of the intro's sound.

  dropouts.py CAPTURE.raw REFERENCE.wav MIN_SECONDS UNDERRUNS RING_SHORT

From its first non-silent frame on, the capture (raw 44.1 kHz 16-bit stereo)
must equal the reference rendering sample for sample. A capture may begin a
little way into the music (a monitor of an idle sink starts recording only
when the music reaches it): its start is found in the reference's first
seconds, and said. Where it does not, a run
of silence in the capture is a dropout: it is counted and measured, and the
comparison goes on from where the capture picks the music up again. Prints
the dropouts and exits 0 when there are none and the capture matches, 1 when
not.

Each dropout is put down to the stage that ran short, from what the stages
said: UNDERRUNS holds the times, in seconds from the stream's start (the
capture's first sound), at which the sound server found the intro's stream empty (the device's queue ran dry), and
RING_SHORT how many of the intro's device callbacks found its ring short (the
player or its feeder fell behind). A dropout that neither explains came from
the server or the recorder themselves.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "wine"))
from checks import (FRAME_BYTES, SAMPLE_RATE, end_of_sound_byte, first_difference,  # noqa: E402
                    first_sound_byte, read_capture, read_wav)

RESYNC_FRAMES = 1024       # the capture after a gap is looked for in the reference by this much of it
RESYNC_WINDOW_SECONDS = 2  # and at most this far from where the gap began
UNDERRUN_WINDOW_SECONDS = 0.5  # an underrun this close to a dropout explains it


def silence_at(pcm, at):
    """Bytes of whole silent frames in pcm from `at` on."""
    rest = pcm[at:]
    run = len(rest) - len(rest.lstrip(b"\0"))
    return run - run % FRAME_BYTES


def find_frames(pcm, part):
    """Offset of the first whole frame of pcm where part begins, -1 when nowhere."""
    found = pcm.find(part)
    while found > 0 and found % FRAME_BYTES:
        found = pcm.find(part, found + 1)
    return found


def read_underruns(path):
    with open(path) as times:
        return [float(line) for line in times if line.strip()]


def stage(at_seconds, underruns, ring_short):
    """Which stage a dropout this long after the first sound is put down to."""
    near = [u for u in underruns if abs(u - at_seconds) <= UNDERRUN_WINDOW_SECONDS]
    if near:
        return "the device: the server found the intro's stream empty at %.3f s" % near[0]
    if ring_short:
        return "the ring: %d of the intro's device callbacks found it short" % ring_short
    return "the server or the recorder: the intro's stream never ran dry nor its ring short"


def main(capture_path, reference_path, min_seconds, underruns, ring_short):
    captured = read_capture(capture_path)
    reference = read_wav(reference_path)
    start, end = first_sound_byte(captured), end_of_sound_byte(captured)
    if start >= end:
        print("the capture holds no sound")
        return 1
    sound, expected = captured[start:end], reference[first_sound_byte(reference):]
    seconds = len(sound) / FRAME_BYTES / SAMPLE_RATE
    print("compared: %.2f s from the first sound on" % seconds)
    begins = find_frames(expected[:RESYNC_WINDOW_SECONDS * SAMPLE_RATE * FRAME_BYTES],
                         sound[:RESYNC_FRAMES * FRAME_BYTES])
    if begins < 0:
        print("the capture's start is not in the rendering's first %d s" % RESYNC_WINDOW_SECONDS)
        return 1
    if begins:
        print("the capture begins %d frames (%.1f ms) into the music" % (begins // FRAME_BYTES,
                                                                       begins * 1000 / FRAME_BYTES / SAMPLE_RATE))
    gaps = []
    here, there = 0, begins  # matched up to these offsets in the capture and in the reference
    while here < len(sound):
        length = min(len(sound) - here, len(expected) - there)
        if length <= 0:
            print("the reference rendering is shorter than the capture")
            return 1
        same = first_difference(sound[here:here + length], expected[there:there + length])
        same -= same % FRAME_BYTES
        here, there = here + same, there + same
        if same == length:
            break
        silent = silence_at(sound, here)
        if silent == 0:
            print("the sound differs from the rendering at %.3f s, and not by a silence" % (here / FRAME_BYTES / SAMPLE_RATE))
            return 1
        resumed = sound[here + silent:here + silent + RESYNC_FRAMES * FRAME_BYTES]
        window = expected[there:there + silent + RESYNC_WINDOW_SECONDS * SAMPLE_RATE * FRAME_BYTES]
        found = find_frames(window, resumed)
        if found < 0:
            print("the sound differs from the rendering after a silence at %.3f s" % (here / FRAME_BYTES / SAMPLE_RATE))
            return 1
        gaps.append((here // FRAME_BYTES, silent // FRAME_BYTES, found // FRAME_BYTES))
        here, there = here + silent, there + found
    for at, frames, skipped in gaps:
        print("dropout at %.3f s: %d frames (%.1f ms) of silence, %d frames of the music skipped; ran short: %s"
              % (at / SAMPLE_RATE, frames, frames * 1000 / SAMPLE_RATE, skipped,
                 stage(at / SAMPLE_RATE, underruns, ring_short)))
    print("%d dropouts in %.1f s" % (len(gaps), seconds))
    if seconds < min_seconds:
        print("only %.2f s of sound were captured, fewer than %s" % (seconds, min_seconds))
        return 1
    return 1 if gaps else 0


if __name__ == "__main__":
    if len(sys.argv) != 6:
        print("usage: dropouts.py CAPTURE.raw REFERENCE.wav MIN_SECONDS UNDERRUNS RING_SHORT", file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2], float(sys.argv[3]), read_underruns(sys.argv[4]), int(sys.argv[5])))
