#!/usr/bin/env python3
"""Checks where the printed pages of migration reports break.

    pagebreaks.py OUT_DIR REPORT.html... [--browser PATH]

Headless Chromium prints each page on A4 (OUT_DIR/<name>.pdf) and
pdftotext reads the text of each printed page. Two things a reader of the
print must never meet:

- a heading as the last line of a page, its matter on the next: the
  section and sub-section headings (h1 to h3), a finding's title line, a
  table's heading row (a row of one cell across the table) and a table's
  column names;
- a name cut in the middle of a word: every word (four characters or more)
  of the column names and of the cells that hold names of things (codes,
  columns, tables; not the free texts from the books, which may break
  anywhere) is found whole in the print at least as often as the page
  holds it.

Prints what it found; exits 1 when a check fails.
"""
import argparse
import collections
import html.parser
import os
import re
import shutil
import subprocess
import sys

from pagecheck import run_browser

BROWSER_SECONDS = 90
WORD = re.compile(r"[A-Za-z][A-Za-z0-9_]{3,}")


def normal(text):
    return " ".join(text.split())


class Page(html.parser.HTMLParser):
    """The headings and the names of things that a report page holds."""

    VOID = {"meta", "br", "img", "input", "hr", "link", "col", "rect"}

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack = []  # (tag, classes, attributes)
        self.headings = []  # each heading's text and whether it may wrap
        self.names = collections.Counter()
        self.capture = None  # (kind, pieces) while inside a captured element
        self.finding_paragraphs = []  # a count of <p> seen per open div.finding
        self.row = None  # the cells of the table row being read
        self.cell = None

    def classes(self, attrs):
        return set((dict(attrs).get("class") or "").split())

    def handle_starttag(self, tag, attrs):
        if tag in self.VOID:
            return
        classes = self.classes(attrs)
        self.stack.append((tag, classes, dict(attrs)))
        if tag == "div" and "finding" in classes:
            self.finding_paragraphs.append(0)
        if self.capture is None:
            if tag in ("h1", "h2", "h3"):
                self.capture = (tag, len(self.stack), [])
            elif tag == "p" and self.finding_paragraphs and self.stack[-2][0] == "div" \
                    and "finding" in self.stack[-2][1]:
                self.finding_paragraphs[-1] += 1
                if self.finding_paragraphs[-1] == 1:
                    self.capture = ("title", len(self.stack), [])
        if tag == "tr":
            self.row = {"classes": classes, "cells": [], "head": self.inside("thead")}
        elif tag in ("td", "th") and self.row is not None:
            self.cell = {"tag": tag, "classes": classes, "attrs": dict(attrs), "text": []}

    def inside(self, tag):
        return any(t == tag for t, _, _ in self.stack)

    def handle_endtag(self, tag):
        if tag in self.VOID:
            return
        while self.stack:
            open_tag, classes, _ = self.stack.pop()
            if self.capture is not None and len(self.stack) < self.capture[1]:
                text = normal("".join(self.capture[2]))
                if text:
                    self.headings.append((text, True))
                self.capture = None
            if open_tag == "div" and "finding" in classes:
                self.finding_paragraphs.pop()
            if open_tag in ("td", "th") and self.cell is not None:
                self.row["cells"].append(self.cell)
                self.cell = None
            if open_tag == "tr" and self.row is not None:
                self.end_row(self.row)
                self.row = None
            if open_tag == tag:
                break

    def end_row(self, row):
        cells = row["cells"]
        texts = [normal("".join(c["text"])) for c in cells]
        if row["head"]:
            self.headings.append((normal(" ".join(texts)), False))
        elif len(cells) == 1 and cells[0]["attrs"].get("colspan") and "sub" in row["classes"]:
            self.headings.append((texts[0], False))
        for cell, text in zip(cells, texts):
            if cell["tag"] == "th" or not ({"free", "n"} & cell["classes"]) \
                    and not cell["attrs"].get("colspan"):
                self.names.update(WORD.findall(text))

    def handle_data(self, data):
        if self.stack and self.stack[-1][0] in ("style", "title"):
            return
        if self.capture is not None:
            self.capture[2].append(data)
        if self.cell is not None:
            self.cell["text"].append(data)


def page_texts(pdf):
    """The text of each page, laid out as printed."""
    out = subprocess.run(["pdftotext", "-layout", "-enc", "UTF-8", pdf, "-"],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60, check=True)
    pages = out.stdout.decode("utf-8", "replace").split("\f")
    if pages and not pages[-1].strip():
        pages.pop()
    return pages


def last_line(text):
    lines = [normal(line) for line in text.splitlines() if line.strip()]
    return lines[-1] if lines else ""


def is_heading(line, headings):
    """The line is a heading, or the end of a heading's paragraph that
    wrapped (a table's heading rows stand on one line: a cell's text that
    wrapped below one is no heading)."""
    return len(line) >= 3 and any(
        h == line or (wraps and (h.endswith(" " + line) or (len(line) >= 12 and h.endswith(line))))
        for h, wraps in headings)


def check(html_path, out_dir, browser):
    problems = []
    with open(html_path, encoding="utf-8") as f:
        page = Page()
        page.feed(f.read())
    name = os.path.splitext(os.path.basename(html_path))[0]
    pdf = os.path.join(out_dir, name + ".pdf")
    if os.path.exists(pdf):
        os.remove(pdf)
    printed = run_browser(browser, [f"--print-to-pdf={pdf}", "--no-pdf-header-footer",
                                    "--print-to-pdf-no-header",
                                    "file://" + os.path.abspath(html_path)], BROWSER_SECONDS)
    if not os.path.exists(pdf):
        return [f"{name}: no PDF (exit {printed.returncode}): "
                + printed.stderr.decode("utf-8", "replace")[-400:]]
    pages = page_texts(pdf)
    for number, text in enumerate(pages[:-1], 1):
        line = last_line(text)
        if is_heading(line, page.headings):
            problems.append(f"{name}: page {number} ends with the heading {line!r}")
    printed_words = collections.Counter(WORD.findall("\n".join(pages)))
    for word, count in sorted(page.names.items()):
        if printed_words[word] < count:
            problems.append(f"{name}: {word!r} is printed whole {printed_words[word]} times, "
                            f"the page holds it {count} times (cut in the middle?)")
    print(f"{name}: {len(pages)} pages, {len(page.headings)} headings, "
          f"{sum(page.names.values())} names checked")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("out")
    parser.add_argument("html", nargs="+")
    parser.add_argument("--browser", default="/usr/bin/chromium")
    args = parser.parse_args()
    if not os.access(args.browser, os.X_OK):
        print(f"no browser at {args.browser} (scripts/install-deps installs chromium)")
        return 1
    if not shutil.which("pdftotext"):
        print("no pdftotext (scripts/install-deps installs poppler-utils)")
        return 1
    os.makedirs(args.out, exist_ok=True)
    problems = []
    for path in args.html:
        problems += check(path, args.out, args.browser)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
