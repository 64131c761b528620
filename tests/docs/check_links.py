#!/usr/bin/env python3
"""Fails on a relative link in the project's Markdown pages that leads nowhere.

Reads README.md, BENCHMARKS.md and docs/*.md (or the files given), and checks
every inline link and image outside code: a relative path must name a file or
folder that exists, and an anchor (#...) into a Markdown page must name one of
its headings, as GitHub forms heading anchors. Web links are not fetched.
"""
import argparse
import re
import sys
from pathlib import Path

FENCE = re.compile(r"^\s*(```|~~~)")
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")
CODE_SPAN = re.compile(r"`+[^`]*`+")
LINK = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
EXTERNAL = re.compile(r"^[a-zA-Z][a-zA-Z0-9+.-]*:")


def prose_lines(text):
    """The lines outside fenced code, with their numbers."""
    in_fence = False
    for number, line in enumerate(text.splitlines(), 1):
        if FENCE.match(line):
            in_fence = not in_fence
            continue
        if not in_fence:
            yield number, line


def slug(heading):
    """A heading's anchor as GitHub forms it: lower case, punctuation dropped, spaces to hyphens."""
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", heading)  # a link in a heading keeps its text
    text = text.replace("`", "").lower()
    text = "".join(c for c in text if c.isalnum() or c in " -_")
    return text.replace(" ", "-")


def anchors(path):
    """Every heading anchor of a Markdown page, repeated headings numbered as GitHub numbers them."""
    seen = {}
    result = set()
    for _, line in prose_lines(path.read_text(encoding="utf-8")):
        match = HEADING.match(line)
        if not match:
            continue
        base = slug(match.group(2))
        count = seen.get(base, 0)
        seen[base] = count + 1
        result.add(base if count == 0 else f"{base}-{count}")
    return result


def broken_links(path):
    """(line, target, reason) for each relative link of `path` that leads nowhere."""
    problems = []
    for number, line in prose_lines(path.read_text(encoding="utf-8")):
        for match in LINK.finditer(CODE_SPAN.sub("", line)):
            target = match.group(1)
            if EXTERNAL.match(target):
                continue
            file_part, _, anchor = target.partition("#")
            linked = (path.parent / file_part).resolve() if file_part else path.resolve()
            if not linked.exists():
                problems.append((number, target, "no such file"))
            elif anchor and linked.suffix == ".md" and anchor not in anchors(linked):
                problems.append((number, target, "no such heading"))
    return problems


def default_pages(root):
    return [root / "README.md", root / "BENCHMARKS.md", *sorted((root / "docs").glob("*.md"))]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", type=Path, default=Path(__file__).resolve().parents[2],
                        help="the repository (default: the one holding this script)")
    parser.add_argument("pages", nargs="*", type=Path, help="the pages to check (default: README.md, BENCHMARKS.md, docs/*.md)")
    args = parser.parse_args()
    pages = args.pages or default_pages(args.root)
    failures = 0
    for page in pages:
        if not page.is_file():
            print(f"check_links: {page}: no such page", file=sys.stderr)
            failures += 1
            continue
        for number, target, reason in broken_links(page):
            print(f"{page}:{number}: {target}: {reason}", file=sys.stderr)
            failures += 1
    if failures:
        print(f"check_links: {failures} broken link(s)", file=sys.stderr)
        return 1
    print(f"check_links: {len(pages)} pages, every relative link leads somewhere")
    return 0


if __name__ == "__main__":
    sys.exit(main())
