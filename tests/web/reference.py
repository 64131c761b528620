"""What the native build shows and plays, from its headless tools (the same
stand-in core as the page): kzr-shot's pictures, kzr-render's samples and the
end of the exit fade."""
import os
import struct
import subprocess
import tempfile
import wave
import zlib

WIDTH, HEIGHT = 640, 480
TOOL_LIMIT = 120  # seconds


class Tools:
    def __init__(self, native_dir, music):
        self.native_dir = native_dir
        self.music = music
        self.work = tempfile.mkdtemp(prefix="kzr-web-reference-")
        for tool in ("kzr-shot", "kzr-render", "kzr-web-exit-picture"):
            if not os.access(self.tool(tool), os.X_OK):
                raise RuntimeError(f"{self.tool(tool)} is missing: build the native preset first")

    def tool(self, name):
        return os.path.join(self.native_dir, name)

    def run(self, *command):
        subprocess.run(command, check=True, timeout=TOOL_LIMIT, stdout=subprocess.DEVNULL)

    def shot(self, frame):
        """kzr-shot's picture after `frame`, as RGBA bytes."""
        path = os.path.join(self.work, f"shot-{frame}.png")
        self.run(self.tool("kzr-shot"), str(frame), path)
        return rgb_to_rgba(read_png_rgb(path))

    def indices(self, frame):
        """kzr-shot's palette indices after `frame`."""
        path = os.path.join(self.work, f"shot-{frame}.pgm")
        self.run(self.tool("kzr-shot"), "--indices", str(frame), path)
        data = open(path, "rb").read()
        return data[len(data) - WIDTH * HEIGHT:]

    def exit_picture(self, frame):
        """The screen as the exit fade leaves it, Escape taken after `frame`."""
        path = os.path.join(self.work, f"exit-{frame}.rgba")
        self.run(self.tool("kzr-web-exit-picture"), str(frame), path)
        return open(path, "rb").read()

    def render(self, seconds):
        """kzr-render's first `seconds` of the music: interleaved 16-bit samples."""
        path = os.path.join(self.work, f"music-{seconds}.wav")
        self.run(self.tool("kzr-render"), self.music, path, "--seconds", str(seconds))
        with wave.open(path) as wav:
            frames = wav.readframes(wav.getnframes())
        return struct.unpack(f"<{len(frames) // 2}h", frames)


def rgb_to_rgba(rgb):
    rgba = bytearray(len(rgb) // 3 * 4)
    rgba[0::4], rgba[1::4], rgba[2::4] = rgb[0::3], rgb[1::3], rgb[2::3]
    rgba[3::4] = b"\xff" * (len(rgb) // 3)
    return bytes(rgba)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else (b if pb <= pc else c)


def read_png_rgb(path):
    """An 8-bit RGB PNG without interlace (what kzr-shot writes) as RGB bytes."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG")
    at, compressed, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if (depth, colour, interlace) != (8, 2, 0):
        raise ValueError(f"{path}: not 8-bit RGB without interlace")
    raw, stride, bpp = zlib.decompress(compressed), width * 3, 3
    out, previous = bytearray(), bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = row[x - bpp] if x >= bpp else 0
            up = previous[x]
            if kind == 1:
                row[x] = (row[x] + left) & 0xFF
            elif kind == 2:
                row[x] = (row[x] + up) & 0xFF
            elif kind == 3:
                row[x] = (row[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                row[x] = (row[x] + paeth(left, up, previous[x - bpp] if x >= bpp else 0)) & 0xFF
        out += row
        previous = row
    return bytes(out)
