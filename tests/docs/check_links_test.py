#!/usr/bin/env python3
"""The link check against small pages whose faults are known."""
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import check_links  # noqa: E402

OTHER_PAGE = """# Other page

## The sound's path
## Twice
## Twice
## `KZR_MIXER` — the mixer's paths
"""

# (link as written in a page beside other.md and picture.png, broken: reason or None)
CASES = [
    ("[a](other.md)", None),
    ("[a](other.md#the-sounds-path)", None),
    ("[a](other.md#twice-1)", None),
    ("[a](other.md#kzr_mixer--the-mixers-paths)", None),
    ("![a](picture.png)", None),
    ("[a](#here)", None),
    ("[a](sub/)", None),
    ("[a](https://example.org/missing.md)", None),
    ("`[a](missing.md)` in a code span", None),
    ("[a](missing.md)", "no such file"),
    ("![a](missing.png)", "no such file"),
    ("[a](other.md#the-sound-s-path)", "no such heading"),
    ("[a](other.md#twice-2)", "no such heading"),
    ("[a](#nowhere)", "no such heading"),
    ("[a](sub/missing.md#here)", "no such file"),
]


class LinkCheck(unittest.TestCase):
    def test_each_link(self):
        with tempfile.TemporaryDirectory() as folder:
            root = Path(folder)
            (root / "other.md").write_text(OTHER_PAGE, encoding="utf-8")
            (root / "picture.png").write_bytes(b"")
            (root / "sub").mkdir()
            for link, reason in CASES:
                with self.subTest(link=link):
                    page = root / "page.md"
                    page.write_text(f"# Here\n\nSee {link}.\n", encoding="utf-8")
                    found = [problem[2] for problem in check_links.broken_links(page)]
                    self.assertEqual(found, [reason] if reason else [])

    def test_fenced_code_is_not_read(self):
        with tempfile.TemporaryDirectory() as folder:
            page = Path(folder) / "page.md"
            page.write_text("# Here\n\n```\n[a](missing.md)\n# Not a heading\n```\n[b](#not-a-heading)\n",
                            encoding="utf-8")
            self.assertEqual(check_links.broken_links(page), [(7, "#not-a-heading", "no such heading")])


if __name__ == "__main__":
    unittest.main()
