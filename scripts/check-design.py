#!/usr/bin/env python3
"""Checks that DESIGN.md's tables of source files ("## The source files") name every file of
src/ that git tracks exactly once, and nothing else. A row names files relative to its
section's folder (### `src/core/io/`); `x.*` stands for every file x.<extension> there. Each
folder's README.md and CMakeLists.txt are left out: the section's opening says every folder has
one. Exits 0 when the tables match, 1 with the differences when they do not, and 77 (skipped)
outside a git checkout."""
import os
import re
import subprocess
import sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
try:
    tracked = subprocess.run(["git", "-C", root, "ls-files", "src"], check=True,
                             capture_output=True, text=True).stdout.split()
except (OSError, subprocess.CalledProcessError):
    print("check-design: not a git checkout, skipped")
    sys.exit(77)
files = {f for f in tracked if os.path.basename(f) not in ("README.md", "CMakeLists.txt")}

with open(os.path.join(root, "DESIGN.md"), encoding="utf-8") as design:
    text = design.read()
section = re.search(r"^## The source files\n(.*?)(?=^## )", text, re.S | re.M)
if not section:
    print("check-design: DESIGN.md has no '## The source files' section")
    sys.exit(1)

problems = []
named = {}
folder = None
for line in section.group(1).splitlines():
    heading = re.match(r"^### `(src/[^`]*)/`", line)
    if heading:
        folder = heading.group(1)
        continue
    row = re.match(r"^\| *(`[^|]*) *\|", line)
    if not row:
        continue
    if folder is None:
        problems.append(f"a row before any folder heading: {line}")
        continue
    for name in re.findall(r"`([^`]+)`", row.group(1)):
        path = f"{folder}/{name}"
        if name.endswith(".*"):
            stem = path[:-1]
            matches = {f for f in files if f.startswith(stem) and "/" not in f[len(stem):]}
        else:
            matches = {path} & files
        if not matches:
            problems.append(f"{path}: named in DESIGN.md, but no such file is tracked")
        for match in matches:
            if match in named:
                problems.append(f"{match}: in two rows ({named[match]} and {path})")
            named[match] = path

for missing in sorted(files - named.keys()):
    problems.append(f"{missing}: tracked, but in no row of DESIGN.md")
for problem in problems:
    print("check-design: " + problem)
sys.exit(1 if problems else 0)
