#!/usr/bin/env python3
"""Checks of the released files for tests/release/run-release-checks.

  release_checks.py win32 ZIP VERSION
      the Windows zip holds exactly file_id.diz, kzr.exe and readme.txt;
      readme.txt is plain ASCII of at most 80 columns naming the version,
      file_id.diz at most 10 lines of at most 45 characters, kzr.exe a 32-bit
      windowed Windows program without a symbol table
  release_checks.py web ZIP
      the web zip holds index.html first, then the page's other files, all at
      its root: one program (no worker, no service worker) and kzr-morvath.html
  release_checks.py png FILE SIZE
      FILE is a SIZE x SIZE PNG

Each prints what it found and exits 0 when the check holds, 1 when it does not.
"""
import struct
import sys
import zipfile

WIN32_FILES = ["file_id.diz", "kzr.exe", "readme.txt"]
README_COLUMNS = 80
DIZ_LINES, DIZ_COLUMNS = 10, 45
PE_MACHINE_I386 = 0x14C
PE_SUBSYSTEM_WINDOWS_GUI = 2


def text_lines(name, data, columns):
    """The lines of a CRLF text file; problems found on the way go to `problems`."""
    problems = []
    if any(b > 126 or (b < 32 and b not in (10, 13)) for b in data):
        problems.append("%s is not plain printable ASCII" % name)
    text = data.decode("ascii", "replace")
    if not text.endswith("\r\n") or text.replace("\r\n", "").count("\n") or text.replace("\r\n", "").count("\r"):
        problems.append("%s does not end every line with CR LF" % name)
    lines = text.split("\r\n")[:-1]
    long = [i + 1 for i, line in enumerate(lines) if len(line) > columns]
    if long:
        problems.append("%s: lines %s longer than %d columns" % (name, long, columns))
    return lines, problems


def pe_problems(data):
    if data[:2] != b"MZ":
        return ["kzr.exe is not a Windows executable"]
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        return ["kzr.exe has no PE header"]
    machine, _, _, _, symbols = struct.unpack_from("<HHIII", data, pe + 4)
    subsystem = struct.unpack_from("<H", data, pe + 24 + 68)[0]
    problems = []
    if machine != PE_MACHINE_I386:
        problems.append("kzr.exe is for machine 0x%x, not i386" % machine)
    if subsystem != PE_SUBSYSTEM_WINDOWS_GUI:
        problems.append("kzr.exe is not a windowed program (subsystem %d)" % subsystem)
    if symbols:
        problems.append("kzr.exe is not stripped (%d symbols)" % symbols)
    return problems


def check_win32(path, version):
    with zipfile.ZipFile(path) as archive:
        names = archive.namelist()
        if sorted(names) != WIN32_FILES:
            print("the zip holds %s, not %s" % (names, WIN32_FILES))
            return 1
        readme = archive.read("readme.txt")
        diz = archive.read("file_id.diz")
        exe = archive.read("kzr.exe")
    problems = []
    lines, found = text_lines("readme.txt", readme, README_COLUMNS)
    problems += found
    if not any(version in line for line in lines):
        problems.append("readme.txt does not name the version %s" % version)
    lines, found = text_lines("file_id.diz", diz, DIZ_COLUMNS)
    problems += found
    if len(lines) > DIZ_LINES:
        problems.append("file_id.diz has %d lines, more than %d" % (len(lines), DIZ_LINES))
    problems += pe_problems(exe)
    print("zip: %s; readme.txt %d bytes, file_id.diz %d lines, kzr.exe %d bytes"
          % (", ".join(names), len(readme), len(lines), len(exe)))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


# The page: its HTML and scripts, the sound's worklet, its manifest and icons,
# the program's script and wasm, and the page in one file.
WEB_FILES = ("index.html", "kzr-page.js", "kzr-program.js", "kzr-screen.js", "kzr-input.js", "kzr-interface.js",
             "kzr-sound.js", "kzr-worklet.js", "kzr.webmanifest", "kzr-icon-32.png", "kzr-icon-180.png",
             "kzr-icon-192.png", "kzr-icon-512.png", "kzr.js", "kzr.wasm", "kzr-morvath.html")


def check_web(path):
    with zipfile.ZipFile(path) as archive:
        names = archive.namelist()
    print("zip: %s" % ", ".join(names))
    if not names or names[0] != "index.html":
        print("index.html is not the first entry")
        return 1
    nested = [name for name in names if "/" in name]
    if nested:
        print("not at the zip's root: %s" % nested)
        return 1
    if sorted(names) != sorted(WEB_FILES):
        print("the zip holds %s, not the page's files %s" % (", ".join(sorted(names)), ", ".join(sorted(WEB_FILES))))
        return 1
    return 0


def check_png(path, size):
    data = open(path, "rb").read(24)
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        print("%s: not a PNG" % path)
        return 1
    width, height = struct.unpack(">II", data[16:24])
    print("%s: %dx%d" % (path, width, height))
    return 0 if (width, height) == (size, size) else 1


def main(argv):
    commands = {
        "win32": (2, lambda a: check_win32(a[0], a[1])),
        "web": (1, lambda a: check_web(a[0])),
        "png": (2, lambda a: check_png(a[0], int(a[1]))),
    }
    if len(argv) < 2 or argv[1] not in commands or len(argv) - 2 != commands[argv[1]][0]:
        sys.stderr.write(__doc__)
        return 2
    return commands[argv[1]][1](argv[2:])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
