#!/usr/bin/python3
"""Checks a manual page against its program's --help, as a reader sees the page.

Usage: check-manpage.py PAGE PROGRAM

The page is rendered twice: by groff with every warning on (-ww), which must print nothing,
and by man -l at 80 columns, which is what is read here. Then:
  - every line of SYNOPSIS that starts at the section's indent starts with the program's
    name (a synopsis that runs into the next one, or wraps back to the margin, does not);
  - every command of the program's "Commands:" list has a synopsis of its own, naming exactly
    the options of `PROGRAM COMMAND --help`; a program without commands names in its synopsis
    exactly the options of its usage;
  - every command has an entry of its own in COMMANDS, every option that any --help shows has
    one in OPTIONS, and every exit status of --help one in EXIT STATUS; no entry is given
    twice in a section (a paragraph that swallows the next entry leaves that entry without a
    tag line).
Every problem is printed; the exit status is 1 when there is any.
"""
import os
import re
import subprocess
import sys

OPTION = re.compile(r"(?<![\w-])(-h|--[a-z][a-z-]*)")


def run(args, env=None):
    done = subprocess.run(args, capture_output=True, text=True, env=env)
    return done.returncode, done.stdout, done.stderr


def sections(text):
    """Section name -> its lines, from the rendered page."""
    found, name = {}, None
    for line in text.splitlines():
        if line and not line[0].isspace():
            name = line.strip()
            found.setdefault(name, [])
        elif name is not None:
            found[name].append(line.rstrip())
    return found


def indent(line):
    return len(line) - len(line.lstrip(" "))


def base_indent(lines):
    return min((indent(line) for line in lines if line.strip()), default=0)


def tags(lines):
    """The tag of every entry (a line at the section's indent): its text before the body."""
    base = base_indent(lines)
    found = []
    for line in lines:
        if line.strip() and indent(line) == base:
            found.append(re.split(r"\s{2,}", line.strip())[0])
    return found


def tag_words(tag):
    """The options or commands a tag names: '-h, --help' names -h and --help."""
    return [part.split()[0] for part in tag.split(", ") if part.split()]


def block(text, start):
    """The lines after `start` up to the next blank line or unindented heading."""
    lines = text.splitlines()
    i = lines.index(start) + 1
    out = []
    while i < len(lines) and lines[i].strip() and lines[i][0].isspace():
        out.append(lines[i])
        i += 1
    return out


def usage_lines(help_text):
    """The synopsis lines of a --help: after 'Usage:' (on the same line or below)."""
    lines = help_text.splitlines()
    for i, line in enumerate(lines):
        if line.startswith("Usage:"):
            out = [line[len("Usage:"):]] if line[len("Usage:"):].strip() else []
            for more in lines[i + 1:]:
                if not more.strip() or not more[0].isspace():
                    break
                out.append(more)
            return out
    return []


def exit_statuses(help_text):
    match = re.search(r"^Exit status:(.*?)(?:\n\n|\Z)", help_text, re.M | re.S)
    if not match:
        return []
    return re.findall(r"(?:^\s*|:\s*|,\s)(\d+)(?=[\s,])", match.group(1), re.M)


def main():
    page, program = sys.argv[1], sys.argv[2]
    name = os.path.basename(program)
    problems = []
    env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80", MAN_KEEP_FORMATTING="")

    status, _, warnings = run(["groff", "-man", "-Tutf8", "-ww", "-z", page], env)
    if status != 0 or warnings:
        problems.append(f"groff -ww complains (status {status}):\n{warnings}")
    status, text, warnings = run(["man", "--warnings", "-E", "UTF-8", "-l", page], env)
    if status != 0 or warnings:
        problems.append(f"man -l complains (status {status}):\n{warnings}")
    # Whatever the device, hyphens and minus signs read as '-'.
    text = text.replace("\u2010", "-").replace("\u2212", "-")
    parts = sections(text)

    status, help_text, _ = run([program, "--help"])
    if status != 0:
        problems.append(f"{name} --help exits with status {status}")
    commands = []
    if "\nCommands:\n" in help_text:
        for line in block(help_text, "Commands:"):
            if re.match(r"  \S", line):
                commands.append(line.split()[0])
    helps = {command: run([program, command, "--help"])[1] for command in commands}

    # SYNOPSIS: one line per synopsis, each starting with the program's name.
    synopsis = parts.get("SYNOPSIS", [])
    if not synopsis:
        problems.append("no SYNOPSIS section")
    base = base_indent(synopsis)
    blocks = []
    for line in synopsis:
        if not line.strip():
            continue
        if indent(line) == base:
            if not line.strip().startswith(name + " "):
                problems.append(f"SYNOPSIS line does not start with {name}: {line.strip()!r}")
            blocks.append(line.strip())
        elif blocks:
            blocks[-1] += " " + line.strip()
    for entry in blocks:
        if entry.count(name + " ") > 1:
            problems.append(f"SYNOPSIS runs two synopses into one: {entry!r}")

    def options_in(lines):
        return set(OPTION.findall(" ".join(lines)))

    if commands:
        for command in commands:
            mine = [b for b in blocks if b.split()[1:2] == [command]]
            if len(mine) != 1:
                problems.append(f"SYNOPSIS has {len(mine)} synopses of {command}, not 1")
                continue
            wanted = options_in(usage_lines(helps[command]))
            shown = options_in([mine[0]])
            if wanted != shown:
                problems.append(
                    f"SYNOPSIS of {command} names {sorted(shown)}; "
                    f"{name} {command} --help names {sorted(wanted)}")
    else:
        wanted = options_in(usage_lines(help_text))
        shown = options_in(blocks)
        if wanted != shown:
            problems.append(
                f"SYNOPSIS names {sorted(shown)}; {name} --help names {sorted(wanted)}")

    # An entry of its own for every command, option and exit status.
    def check_entries(section, wanted):
        lines = parts.get(section)
        if lines is None:
            if wanted:
                problems.append(f"no {section} section for {sorted(wanted)}")
            return
        named = [word for tag in tags(lines) for word in tag_words(tag)]
        for word in sorted(set(named) & wanted):
            if named.count(word) > 1:
                problems.append(f"{section}: {word} has {named.count(word)} entries")
        for word in sorted(wanted):
            if word not in named:
                problems.append(f"{section}: no entry of its own for {word}")

    check_entries("COMMANDS", set(commands))
    all_help = help_text + "".join(helps.values())
    check_entries("OPTIONS", set(OPTION.findall(all_help)))
    check_entries("EXIT STATUS", set(exit_statuses(help_text)))

    for problem in problems:
        print(f"{page}: {problem}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
