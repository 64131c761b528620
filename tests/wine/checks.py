#!/usr/bin/env python3
"""Comparisons for tests/wine/run-wine-checks, in plain Python.

  checks.py watch SECONDS DIR REF.png EARLY.png SINE.pgm HYPERBOLA.pgm RING.pgm NATIVE.dump WINDOWS.dump
      screenshots of the running intro, from its first picture on for SECONDS,
      against the native build's screens (EARLY.png: the band just before the
      scroller has filled it) and the Windows build's patterns; the telling
      ones are kept in DIR
  checks.py screens REF.png EARLY.png SINE.pgm HYPERBOLA.pgm RING.pgm NATIVE.dump WINDOWS.dump SHOT.xwd...
      the same for screenshots taken before
  checks.py fade DIR PID
      screenshots from the Escape until process PID ends: the picture never
      brightens, and the band's text stays white on black through the fade
      (palette entry 255, which the system keeps white); the telling ones are
      kept in DIR
  checks.py sound CAPTURE.raw REFERENCE.wav MIN_SECONDS
      the captured sound against the native player's rendering
  checks.py wait-sound CAPTURE.raw SECONDS LIMIT
      waits until the capture holds SECONDS of sound from its first sound on
      (fails after LIMIT seconds)
  checks.py seconds CAPTURE.raw
      how many seconds of sound were captured (whole seconds, rounded up)
  checks.py trace TRACE.log escape REF.png | TRACE.log f12
      the palette uploads and copies to the screen in Wine's ddraw trace
  checks.py patterns NATIVE.dump WINDOWS.dump
      the hue wheel and the three patterns of the two builds, pixel for pixel

Each prints what it found and exits 0 when the check holds, 1 when it does not.
"""
import os
import re
import struct
import subprocess
import sys
import time
import wave
import zlib

WIDTH, HEIGHT = 640, 480
LOGO_ROWS = range(0, 220)          # the logo, untouched by every frame
BAND_ROWS = range(220, 228)        # the scroller band
KEPT_LOGO_ROW = 228                # the logo's row 228, never redrawn
EARLY_FRAME = 639                  # the native band's frame in EARLY.png: one column not reached yet
BACKGROUND_ROWS = range(229, 480)  # the current background pattern
WHEEL_ENTRIES = 85                 # entries 0..84; 1..84 rotate, 0 stays
ROTATING = WHEEL_ENTRIES - 1
PATTERN_NAMES = ("sine grid", "hyperbola wheel", "ring wheel")  # the order they are shown in
# Pixels of a pattern that may differ between the builds: a last-bit difference
# of sin, cos or atan2 can move an occasional pixel to the neighbouring index.
PATTERN_TOLERANCE = 160            # 0.1 % of the 640 x 251 background pixels
SAMPLE_RATE, FRAME_BYTES = 44100, 4  # 16-bit stereo
EXIT_FADE_COUNT, FRAME_UPLOAD_COUNT = 256, 85
FIRST_PICTURE_WAIT = 30            # seconds to wait for the first picture
MAX_SHOTS = 2000
MAX_FADE_SHOTS = 400
WHITE, BLACK = (255, 255, 255), (0, 0, 0)
SCREENSHOT_TRIES = 3


def fail(message):
    print(message)
    sys.exit(1)


# ---- image files -------------------------------------------------------------

class Image:
    """An RGB picture as three channel planes of WIDTH x HEIGHT bytes."""

    def __init__(self, red, green, blue):
        self.red, self.green, self.blue = red, green, blue

    def rows(self, rows):
        cut = slice(rows.start * WIDTH, rows.stop * WIDTH)
        return self.red[cut], self.green[cut], self.blue[cut]

    def colours(self, rows):
        return set(zip(*self.rows(rows)))


def read_xwd(path):
    return parse_xwd(open(path, "rb").read(), path)


def parse_xwd(data, path):
    """A screenshot written by xwd from a 24-bit TrueColor screen."""
    if len(data) < 100:
        raise ValueError("%s: not an xwd file" % path)
    fields = struct.unpack(">25I", data[:100])
    header_size, fmt, depth, width, height = fields[0], fields[2], fields[3], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    masks, ncolors = fields[14:17], fields[19]
    if (fmt, bits_per_pixel, byte_order, masks) != (2, 32, 0, (0xFF0000, 0xFF00, 0xFF)) or depth != 24:
        raise ValueError("%s: expected a 32-bit little-endian ZPixmap of a 24-bit screen" % path)
    if (width, height) != (WIDTH, HEIGHT):
        raise ValueError("%s: the screen is %dx%d, not %dx%d" % (path, width, height, WIDTH, HEIGHT))
    start = header_size + ncolors * 12
    pixels = data[start:start + bytes_per_line * height]
    if bytes_per_line != WIDTH * 4 or len(pixels) != WIDTH * HEIGHT * 4:
        raise ValueError("%s: cut short" % path)
    return Image(pixels[2::4], pixels[1::4], pixels[0::4])


def unfilter_png(raw, stride, bpp, height):
    out = bytearray(stride * height)
    prior = bytearray(stride)
    pos = 0
    for y in range(height):
        kind = raw[pos]
        line = bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        if kind == 1:
            for i in range(bpp, stride):
                line[i] = (line[i] + line[i - bpp]) & 255
        elif kind == 2:
            for i in range(stride):
                line[i] = (line[i] + prior[i]) & 255
        elif kind == 3:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + ((left + prior[i]) >> 1)) & 255
        elif kind == 4:
            for i in range(stride):
                a = line[i - bpp] if i >= bpp else 0
                b = prior[i]
                c = prior[i - bpp] if i >= bpp else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                predictor = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + predictor) & 255
        elif kind != 0:
            raise ValueError("unknown PNG filter %d" % kind)
        out[y * stride:(y + 1) * stride] = line
        prior = line
    return bytes(out)


def read_png(path):
    """An 8-bit RGB, non-interlaced PNG such as kzr-shot writes."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s: not a PNG file" % path)
    pos, idat, header = 8, [], None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
    if header is None or header[:5] != (WIDTH, HEIGHT, 8, 2, 0) or header[6] != 0:
        raise ValueError("%s: expected a %dx%d 8-bit RGB PNG" % (path, WIDTH, HEIGHT))
    pixels = unfilter_png(zlib.decompress(b"".join(idat)), WIDTH * 3, 3, HEIGHT)
    return Image(pixels[0::3], pixels[1::3], pixels[2::3])


def read_pgm(path):
    data = open(path, "rb").read()
    fields = data.split(maxsplit=4)
    if fields[:4] != [b"P5", str(WIDTH).encode(), str(HEIGHT).encode(), b"255"] or len(fields[4]) != WIDTH * HEIGHT:
        raise ValueError("%s: expected a %dx%d binary PGM" % (path, WIDTH, HEIGHT))
    return fields[4]


def read_dump(path):
    """kzr-pattern-dump's file: the wheel's colours, then three index images."""
    data = open(path, "rb").read()
    wheel_bytes = WHEEL_ENTRIES * 3
    if len(data) != wheel_bytes + 3 * WIDTH * HEIGHT:
        raise ValueError("%s: not a pattern dump" % path)
    wheel = [tuple(data[3 * i:3 * i + 3]) for i in range(WHEEL_ENTRIES)]
    images = [data[wheel_bytes + k * WIDTH * HEIGHT:wheel_bytes + (k + 1) * WIDTH * HEIGHT] for k in range(3)]
    return wheel, images


def rows_of(plane, rows):
    return plane[rows.start * WIDTH:rows.stop * WIDTH]


def count_differences(*pairs):
    """Pixels at which any of the (actual, expected) channel planes differ."""
    combined = 0
    for actual, expected in pairs:
        combined |= int.from_bytes(actual, "little") ^ int.from_bytes(expected, "little")
    size = len(pairs[0][0])
    return size - combined.to_bytes(size, "little").count(0)


# ---- screenshots ---------------------------------------------------------------

def rotated_wheel_tables(wheel, turns):
    """Channel tables index -> colour shown after `turns` cycling frames: entry
    j then holds the wheel's entry ((j - 1 + turns) mod 84) + 1. Entry 0 does
    not rotate, and both builds show it black whatever it is set to, since the
    palette is created without DDPCAPS_ALLOW256 (the system keeps entries 0 and
    255 for black and white). It colours the one centre pixel of the two
    wheels and, until the scroller has crossed the screen once, the band's
    columns it has not reached yet (compared in ScreenCheck.match_band)."""
    tables = [bytearray(256) for _ in range(3)]
    for index in range(1, WHEEL_ENTRIES):
        source = (index - 1 + turns) % ROTATING + 1
        for channel in range(3):
            tables[channel][index] = wheel[source][channel]
    return [bytes(t) for t in tables]


def shown_background(wheel, image, turns):
    """The background that the index image shows with the wheel turned `turns`
    places, as its three channel planes."""
    indices = rows_of(image, BACKGROUND_ROWS)
    return [indices.translate(table) for table in rotated_wheel_tables(wheel, turns)]


def match_background(shot, wheel, patterns):
    """Which pattern the shot's background is, with the wheel turned how far:
    (pattern number, turns, differing pixels) for the pattern that explains it
    best, or None when none of its colours is a wheel colour, as in a fade
    (every wheel colour has a channel at 255, which a fade step never leaves)."""
    position = {colour: index for index, colour in enumerate(wheel)}
    red, green, blue = shot.rows(BACKGROUND_ROWS)
    samples = range(0, len(red), 997)
    best = None
    for number, pattern in enumerate(patterns):
        indices = rows_of(pattern, BACKGROUND_ROWS)
        votes = {}
        for i in samples:
            seen = position.get((red[i], green[i], blue[i]))
            if seen is not None and seen != 0 and indices[i] != 0:
                turns = (seen - indices[i]) % ROTATING
                votes[turns] = votes.get(turns, 0) + 1
        if not votes:
            continue
        turns = max(votes, key=votes.get)
        expected = shown_background(wheel, pattern, turns)
        differing = count_differences(*zip((red, green, blue), expected))
        if best is None or differing < best[2]:
            best = (number, turns, differing)
    return best


class ScreenCheck:
    """Judges a run's screenshots, in the order taken: the logo pixel for pixel
    as on the native screen, the band in the scroller's two colours, and each
    background pixel for pixel as the Windows build computes it (its
    kzr-pattern-dump), up to the wheel's rotation; how far that is from the
    native screen is reported too."""

    def __init__(self, ref_png, early_png, pgms, native_dump, windows_dump):
        reference = read_png(ref_png)
        self.early_band = read_png(early_png).rows(BAND_ROWS)
        self.native_screens = [read_pgm(p) for p in pgms]
        self.wheel, native_patterns = read_dump(native_dump)
        windows_wheel, self.patterns = read_dump(windows_dump)
        if windows_wheel != self.wheel:
            raise ValueError("the Windows build's hue wheel differs from the native one")
        for number, (shown, drawn) in enumerate(zip(self.native_screens, native_patterns)):
            if rows_of(shown, BACKGROUND_ROWS) != rows_of(drawn, BACKGROUND_ROWS):
                raise ValueError("reference: the native screen %s does not show the %s"
                                 % (pgms[number], PATTERN_NAMES[number]))
        self.band_colours = reference.colours(BAND_ROWS)
        if len(self.band_colours) != 2:
            raise ValueError("reference: the native band holds %d colours, not the scroller's two"
                             % len(self.band_colours))
        red, green, blue = self.early_band
        unreached = {(red[i], green[i], blue[i]) for i in range(0, len(red), WIDTH)}
        if unreached != {BLACK}:
            raise ValueError("reference: the native band's part the scroller has not reached shows %s, not black"
                             % sorted(unreached))
        self.logo = reference.rows(LOGO_ROWS)
        self.kept_row = reference.rows(range(KEPT_LOGO_ROW, KEPT_LOGO_ROW + 1))
        self.band_seen, self.states = set(), set()
        self.problems, self.shown_patterns = [], []
        self.before_first = self.taken = self.in_fade = self.band_unfilled = 0
        self.first_seen = False

    def feed(self, shot, name):
        """Looks at one screenshot; returns whether it is worth keeping: the
        first of each background, or one with a problem."""
        logo_differs = count_differences(*zip(shot.rows(LOGO_ROWS), self.logo))
        if not self.first_seen:
            if logo_differs:
                self.before_first += 1
                return False
            self.first_seen = True
        self.taken += 1
        problems = len(self.problems)
        if logo_differs:
            self.problems.append("%s: %d logo pixels differ from the native screen" % (name, logo_differs))
        row_differs = count_differences(*zip(shot.rows(range(KEPT_LOGO_ROW, KEPT_LOGO_ROW + 1)), self.kept_row))
        if row_differs:
            self.problems.append("%s: row %d differs from the native screen at %d pixels"
                                 % (name, KEPT_LOGO_ROW, row_differs))
        colours = shot.colours(BAND_ROWS)
        self.band_seen |= colours
        if self.match_band(shot):
            self.band_unfilled += 1
        if not colours <= self.band_colours:
            self.problems.append("%s: the band holds colours other than the scroller's: %s"
                                 % (name, sorted(colours - self.band_colours)[:4]))
        match = match_background(shot, self.wheel, self.patterns)
        if match is None:
            self.in_fade += 1
            return len(self.problems) > problems
        number, turns, differing = match
        self.states.add((number, turns))
        if differing:
            self.problems.append("%s: the %s with the wheel turned %d places explains the background best, "
                                 "but %d pixels differ" % (name, PATTERN_NAMES[number], turns, differing))
            return True
        if self.shown_patterns and self.shown_patterns[-1][0] == number:
            return len(self.problems) > problems
        native = shown_background(self.wheel, self.native_screens[number], turns)
        from_native = count_differences(*zip(shot.rows(BACKGROUND_ROWS), native))
        if from_native > PATTERN_TOLERANCE:
            self.problems.append("%s: %d pixels of the %s differ from the native screen"
                                 % (name, from_native, PATTERN_NAMES[number]))
        self.shown_patterns.append((number, turns, from_native, name))
        return True

    def match_band(self, shot):
        """Whether the shot's band is the native band of a frame before the
        scroller filled it, pixel for pixel: the native band of EARLY_FRAME moved
        right by the frames still to come, its columns not reached yet as the
        native build shows them."""
        band = shot.rows(BAND_ROWS)
        for shift in range(EARLY_FRAME):
            if all(self.band_shifted(plane, early, shift) for plane, early in zip(band, self.early_band)):
                return True
        return False

    @staticmethod
    def band_shifted(plane, early, shift):
        kept = WIDTH - shift
        for row in range(len(BAND_ROWS)):
            line = plane[row * WIDTH:(row + 1) * WIDTH]
            source = early[row * WIDTH:(row + 1) * WIDTH]
            if line[shift:] != source[:kept] or line[:shift] != source[:1] * shift:
                return False
        return True

    def finish(self):
        print("screenshots: %d before the first picture, %d from it on, %d of them in a fade, %d with the band "
              "not yet filled, as the native band then, pixel for pixel"
              % (self.before_first, self.taken, self.in_fade, self.band_unfilled))
        print("logo rows 0-219 and row 228 as on the native screen; band colours %s" % sorted(self.band_colours))
        for number, turns, from_native, name in self.shown_patterns:
            print("  %s, wheel turned %d places: the Windows build's pattern exactly; %d of %d pixels differ "
                  "from the native screen (%s)"
                  % (PATTERN_NAMES[number], turns, from_native, WIDTH * len(BACKGROUND_ROWS), name))
        if self.problems:
            fail("\n".join(self.problems[:10]))
        if not self.first_seen:
            fail("no screenshot shows the logo as the native build shows it")
        if self.band_seen != self.band_colours:
            fail("the band never showed the scroller's colours %s" % sorted(self.band_colours - self.band_seen))
        if self.taken < 2 or self.in_fade * 2 > self.taken:
            fail("too few screenshots show a background in its colour cycle (%d of %d)"
                 % (self.taken - self.in_fade, self.taken))
        if len(self.states) < 2:
            fail("the background's colours never moved: no frames were drawn")
        order = [number for number, _, _, _ in self.shown_patterns]
        expected = [k % 3 for k in range(len(order))]
        if order != expected:
            fail("the backgrounds came in the order %s, not the show's %s"
                 % ([PATTERN_NAMES[k] for k in order], [PATTERN_NAMES[k] for k in expected]))


def check_screens(ref_png, early_png, pgms, native_dump, windows_dump, shots):
    screens = ScreenCheck(ref_png, early_png, pgms, native_dump, windows_dump)
    for path in shots:
        screens.feed(read_xwd(path), path)
    screens.finish()


def take_screenshot():
    """The whole screen from xwd. xwd looks at every window on the screen and
    gives up when one of them goes away meanwhile, so it gets a few tries."""
    for _ in range(SCREENSHOT_TRIES):
        grab = subprocess.run(["xwd", "-root", "-silent"], capture_output=True, timeout=10)
        if grab.returncode == 0:
            return grab.stdout
        time.sleep(0.05)
    raise ValueError("xwd failed: %s" % grab.stderr.decode(errors="replace").strip())


def watch_screen(seconds, out_dir, ref_png, early_png, pgms, native_dump, windows_dump):
    """Takes screenshots with xwd as fast as they can be judged, from before
    the first picture until `seconds` after it, keeping the telling ones."""
    screens = ScreenCheck(ref_png, early_png, pgms, native_dump, windows_dump)
    started = time.monotonic()
    first_at = None
    for number in range(MAX_SHOTS):
        now = time.monotonic()
        if first_at is None and now - started > FIRST_PICTURE_WAIT:
            break
        if first_at is not None and now - first_at > seconds:
            break
        data = take_screenshot()
        name = os.path.join(out_dir, "%04d.xwd" % number)
        if screens.feed(parse_xwd(data, name), name):
            with open(name, "wb") as f:
                f.write(data)
        if first_at is None and screens.first_seen:
            first_at = now
    screens.finish()


# ---- the exit fade on the screen -------------------------------------------------------

def logo_brightness(shot):
    """The logo's rows change only in the fade: the show cycles only the background."""
    return sum(sum(plane) for plane in shot.rows(LOGO_ROWS))


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        pass
    return True


def shows_intro(shot):
    """Whether a screenshot shows the intro: in every picture of the show and
    of its fade the band is black behind the scroller's text, most of it. As
    the window goes the screen shows the desktop, one colour but for a pixel
    or so, while the window may still be mapped."""
    band = list(zip(*shot.rows(BAND_ROWS)))
    return band.count(BLACK) * 2 > len(band)


def watch_fade(out_dir, pid):
    """Screenshots from the Escape until the process ends. In each that still
    shows the intro (the window has not gone yet) the logo must be no brighter
    than in the one before, and the band may hold only the scroller's white
    text and black: palette entry 255, which the system keeps white, does not
    fade with the rest."""
    last = None
    darker = shots = with_text = 0
    problems = []
    for number in range(MAX_FADE_SHOTS):
        if not alive(pid):
            break
        try:
            data = take_screenshot()
            name = os.path.join(out_dir, "%03d.xwd" % number)
            shot = parse_xwd(data, name)
        except ValueError:
            continue  # the screen changed under xwd as the window went
        if not shows_intro(shot):
            continue
        shots += 1
        found = []
        colours = shot.colours(BAND_ROWS)
        with_text += WHITE in colours
        if not colours <= {WHITE, BLACK}:
            found.append("%s: the band holds %s, not only the scroller's white text on black"
                         % (name, sorted(colours - {WHITE, BLACK})[:4]))
        now = logo_brightness(shot)
        if last is not None and now > last:
            found.append("%s: the logo is brighter than in the screenshot before it" % name)
        darker += last is not None and now < last
        last = now
        if found or shots == 1:
            with open(name, "wb") as f:
                f.write(data)
        problems += found
    print("%d screenshots of the fade, the logo darker than in the one before in %d; the band only white and "
          "black in each, with text in %d" % (shots, darker, with_text))
    if problems:
        fail("\n".join(problems[:10]))


# ---- sound -----------------------------------------------------------------------

def first_sound_byte(pcm):
    """Offset of the first frame that is not silent (len(pcm) when all are)."""
    start = len(pcm) - len(pcm.lstrip(b"\0"))
    return start - start % FRAME_BYTES


def end_of_sound_byte(pcm):
    end = len(pcm.rstrip(b"\0"))
    return end + (-end) % FRAME_BYTES


def read_capture(path):
    pcm = open(path, "rb").read()
    return pcm[:len(pcm) - len(pcm) % FRAME_BYTES]


def read_wav(path):
    with wave.open(path, "rb") as w:
        if (w.getnchannels(), w.getsampwidth(), w.getframerate()) != (2, 2, SAMPLE_RATE):
            raise ValueError("%s: expected 44100 Hz 16-bit stereo" % path)
        return w.readframes(w.getnframes())


def first_difference(a, b):
    low, high = 0, min(len(a), len(b))
    while high - low > 1024:
        mid = (low + high) // 2
        if a[low:mid] == b[low:mid]:
            low = mid
        else:
            high = mid
    for i in range(low, high):
        if a[i] != b[i]:
            return i
    return high


def check_sound(capture_path, reference_path, min_seconds):
    captured = read_capture(capture_path)
    reference = read_wav(reference_path)
    start = first_sound_byte(captured)
    end = end_of_sound_byte(captured)
    if start >= end:
        fail("the capture holds no sound (%d silent frames)" % (len(captured) // FRAME_BYTES))
    sound = captured[start:end]
    ref_start = first_sound_byte(reference)
    expected = reference[ref_start:ref_start + len(sound)]
    seconds = len(sound) / FRAME_BYTES / SAMPLE_RATE
    print("captured: %.2f s, of which %.2f s from the first sound on (%d silent frames before it)"
          % (len(captured) / FRAME_BYTES / SAMPLE_RATE, seconds, start // FRAME_BYTES))
    if len(expected) < len(sound):
        fail("the reference rendering is shorter than the capture")
    if sound != expected:
        at = first_difference(sound, expected) // FRAME_BYTES
        got = struct.unpack("<hh", sound[at * 4:at * 4 + 4])
        want = struct.unpack("<hh", expected[at * 4:at * 4 + 4])
        fail("the sound differs from the native rendering from frame %d (%.3f s after the first sound) on: "
             "%s instead of %s" % (at, at / SAMPLE_RATE, got, want))
    if seconds < min_seconds:
        fail("only %.2f s of sound were captured, fewer than %s" % (seconds, min_seconds))
    print("the same samples as the native rendering, frame for frame")


def wait_for_sound(capture_path, seconds, limit):
    """Returns once the capture holds SECONDS of sound from its first sound on;
    fails after LIMIT seconds of waiting."""
    deadline = time.monotonic() + limit
    wanted = int(seconds * SAMPLE_RATE) * FRAME_BYTES
    while True:
        try:
            captured = read_capture(capture_path)
        except FileNotFoundError:
            captured = b""
        held = len(captured) - first_sound_byte(captured)
        if held >= wanted:
            print("the capture holds %.2f s of sound" % (held / FRAME_BYTES / SAMPLE_RATE))
            return
        if time.monotonic() > deadline:
            fail("the capture held %.2f s of sound after %d s, not %.2f" % (held / FRAME_BYTES / SAMPLE_RATE, limit, seconds))
        time.sleep(0.05)


def print_seconds(capture_path):
    frames = len(read_capture(capture_path)) // FRAME_BYTES
    print(-(-frames // SAMPLE_RATE))


# ---- ddraw trace -------------------------------------------------------------------

UPLOAD = re.compile(r"trace:ddraw:ddraw_palette_SetEntries .*flags (\S+), start (\d+), count (\d+),")
COPY = re.compile(r"trace:ddraw:ddraw_surface7_BltFast ")


def trace_events(path):
    events = []
    for line in open(path, "r", errors="replace"):
        upload = UPLOAD.search(line)
        if upload:
            events.append(("upload", int(upload.group(3)), upload.group(1), int(upload.group(2))))
        elif COPY.search(line):
            events.append(("copy", 0, "", 0))
    return events


def check_trace(path, mode, ref_png=None):
    events = trace_events(path)
    frames = sum(1 for e in events if e[:2] == ("upload", FRAME_UPLOAD_COUNT))
    fades = [i for i, e in enumerate(events) if e[:2] == ("upload", EXIT_FADE_COUNT)]
    print("palette uploads of the frames: %d; uploads of the whole palette: %d" % (frames, len(fades)))
    if frames == 0:
        fail("no frame uploaded its colours: the show never ran")
    if mode == "f12":
        if fades:
            fail("F12 ran the exit fade")
        return
    if not fades:
        fail("Escape did not fade the palette")
    after = events[fades[0]:]
    if any(e[0] == "copy" or e[1] != EXIT_FADE_COUNT for e in after):
        fail("frames went on after the exit fade had begun")
    if any((e[2], e[3]) != ("0", 0) for e in after):
        fail("an exit fade upload did not start at entry 0 with flags 0")
    # One pass per unit of the brightest channel: the logo's colours stay lit
    # through the show, so the fade takes at least their brightest value.
    reference = read_png(ref_png)
    fixed = max(max(plane) for plane in reference.rows(range(0, KEPT_LOGO_ROW + 1)))
    if not fixed <= len(fades) <= 255:
        fail("the exit fade made %d passes, not between %d and 255" % (len(fades), fixed))
    print("the exit fade: %d passes over all 256 entries, then no further frame" % len(fades))


# ---- the two builds' patterns ---------------------------------------------------------

def check_patterns(native_path, windows_path):
    native_wheel, native_images = read_dump(native_path)
    windows_wheel, windows_images = read_dump(windows_path)
    if native_wheel != windows_wheel:
        fail("the hue wheels differ")
    total = WIDTH * len(BACKGROUND_ROWS)
    worst = 0
    for name, native, windows in zip(PATTERN_NAMES, native_images, windows_images):
        if native[:BACKGROUND_ROWS.start * WIDTH] != windows[:BACKGROUND_ROWS.start * WIDTH]:
            fail("the %s writes above row %d" % (name, BACKGROUND_ROWS.start))
        differing = count_differences((rows_of(native, BACKGROUND_ROWS), rows_of(windows, BACKGROUND_ROWS)))
        worst = max(worst, differing)
        print("%s: %d of %d pixels differ between the Windows and the native build" % (name, differing, total))
    if worst > PATTERN_TOLERANCE:
        fail("more than %d pixels of a pattern differ" % PATTERN_TOLERANCE)


def main(argv):
    try:
        if len(argv) == 11 and argv[1] == "watch":
            watch_screen(float(argv[2]), argv[3], argv[4], argv[5], argv[6:9], argv[9], argv[10])
        elif len(argv) >= 9 and argv[1] == "screens":
            check_screens(argv[2], argv[3], argv[4:7], argv[7], argv[8], argv[9:])
        elif len(argv) == 4 and argv[1] == "fade":
            watch_fade(argv[2], int(argv[3]))
        elif len(argv) == 5 and argv[1] == "sound":
            check_sound(argv[2], argv[3], float(argv[4]))
        elif len(argv) == 5 and argv[1] == "wait-sound":
            wait_for_sound(argv[2], float(argv[3]), float(argv[4]))
        elif len(argv) == 3 and argv[1] == "seconds":
            print_seconds(argv[2])
        elif len(argv) == 5 and argv[1:2] == ["trace"] and argv[3] == "escape":
            check_trace(argv[2], "escape", argv[4])
        elif len(argv) == 4 and argv[1:2] == ["trace"] and argv[3] == "f12":
            check_trace(argv[2], "f12")
        elif len(argv) == 4 and argv[1] == "patterns":
            check_patterns(argv[2], argv[3])
        else:
            print(__doc__, file=sys.stderr)
            return 2
    except (OSError, ValueError, EOFError, wave.Error, subprocess.SubprocessError) as error:
        fail(str(error))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
