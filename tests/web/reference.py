"""What the native build shows and plays, from its headless tools (the same
stand-in core as the page): kzr-shot's pictures, kzr-render's samples and the
end of the exit fade."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "wine"))
from checks import HEIGHT, WIDTH, read_png  # noqa: E402  (the Wine checks' PNG reader)
TOOL_LIMIT = 120  # seconds


class Tools:
    def __init__(self, native_dir, music):
        self.native_dir = native_dir
        self.music = music
        for tool in ("kzr-shot", "kzr-render", "kzr-web-exit-picture"):
            if not os.access(self.tool(tool), os.X_OK):
                raise RuntimeError(f"{self.tool(tool)} is missing: build the native preset first")
        self.work = tempfile.mkdtemp(prefix="kzr-web-reference-")

    def close(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def tool(self, name):
        return os.path.join(self.native_dir, name)

    def run(self, *command):
        subprocess.run(command, check=True, timeout=TOOL_LIMIT, stdout=subprocess.DEVNULL)

    def shot(self, frame):
        """kzr-shot's picture after `frame`, as RGBA bytes."""
        path = os.path.join(self.work, f"shot-{frame}.png")
        self.run(self.tool("kzr-shot"), str(frame), path)
        return image_to_rgba(read_png(path))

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


def image_to_rgba(image):
    rgba = bytearray(len(image.red) * 4)
    rgba[0::4], rgba[1::4], rgba[2::4] = image.red, image.green, image.blue
    rgba[3::4] = b"\xff" * len(image.red)
    return bytes(rgba)
