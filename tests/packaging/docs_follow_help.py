#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Holds the man pages and the bash completion to what the programs' --help says: every command
# with its exact usage and every option, in both directions, so that neither can drift.
# Usage: docs_follow_help.py BUNDLE_DIR MAN_DIR COMPLETION_FILE
import os
import re
import subprocess
import sys
import unittest

BUNDLE, MAN, COMPLETION = sys.argv[1:4]
del sys.argv[1:4]


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def plain(roff):
    """A line of roff as the reader sees it: macros, font changes and escapes removed."""
    roff = re.sub(r"^\.(B|I|BR|IR)\s+", "", roff)
    roff = re.sub(r"\\f[BIRP]", "", roff)
    roff = roff.replace("\\-", "-").replace("\\(em", "-")
    return re.sub(r"\s+", " ", roff.replace('"', "")).strip()


def sections(page):
    """Section title -> the terms of its tagged paragraphs (the line after each .TP) and its
    other lines, from the page's source."""
    with open(os.path.join(MAN, page), encoding="utf-8") as source:
        lines = source.read().splitlines()
    found, title = {}, None
    for i, line in enumerate(lines):
        if line.startswith(".SH "):
            title = plain(line[4:])
            found[title] = {"terms": set(), "lines": []}
        elif title and line == ".TP" and i + 1 < len(lines):
            found[title]["terms"].add(plain(lines[i + 1]))
        elif title:
            found[title]["lines"].append(line)
    return found


def cli_commands():
    overview = run(os.path.join(BUNDLE, "pelmora-cli"), "--help")
    names = re.findall(r"^  (\S+)  ", overview, re.M)
    usages = {}
    for name in names:
        first = run(os.path.join(BUNDLE, "pelmora-cli"), name, "--help").splitlines()[0]
        usages[name] = re.sub(r"\s+", " ", first.removeprefix(f"Usage: pelmora-cli {name}").strip())
    top = set(re.findall(r"--[a-z-]+", overview.split("\n\n")[0]))
    return usages, top


def complete(*words):
    """What the completion offers after `words` (the last one being typed)."""
    script = ('source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); '
              '_pelmora_cli; printf "%s\\n" "${COMPREPLY[@]}"')
    out = run("bash", "-c", script, "complete", COMPLETION, "pelmora-cli", *words)
    return set(out.split())


class ManPages(unittest.TestCase):
    def test_pelmora_cli_lists_every_command_with_its_usage(self):
        usages, _ = cli_commands()
        documented = sections("pelmora-cli.1")["COMMANDS"]["terms"]
        expected = {f"{name} {usage}".strip() for name, usage in usages.items()}
        self.assertEqual(documented, expected)

    def test_pelmora_cli_options(self):
        _, top = cli_commands()
        self.assertEqual(sections("pelmora-cli.1")["OPTIONS"]["terms"], top)

    def test_pelmora_options(self):
        help_text = run(os.path.join(BUNDLE, "pelmora"), "--help")
        options = set(re.findall(r"^  (--[a-z-]+)", help_text, re.M))
        self.assertEqual(sections("pelmora.1")["OPTIONS"]["terms"], options)
        self.assertTrue(options)

    def test_every_page_has_the_usual_sections(self):
        for page in ("pelmora.1", "pelmora-cli.1"):
            found = sections(page)
            for title in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "FILES",
                          "EXAMPLES", "SEE ALSO"):
                with self.subTest(page=page, section=title):
                    self.assertIn(title, found)
            with self.subTest(page=page):
                # man itself reads the page without a warning.
                check = subprocess.run(["man", "--warnings", "-l", os.path.join(MAN, page)],
                                       capture_output=True, text=True,
                                       env=dict(os.environ, MANWIDTH="80"))
                self.assertEqual(check.returncode, 0)
                self.assertEqual(check.stderr, "")
        self.assertEqual(sections("pelmora-cli.1")["EXIT STATUS"]["terms"], {"0", "1", "2"})
        self.assertEqual(sections("pelmora.1")["EXIT STATUS"]["terms"], {"0", "1"})


class Completion(unittest.TestCase):
    def test_offers_every_command(self):
        usages, top = cli_commands()
        self.assertEqual(complete(""), set(usages) | top)
        self.assertEqual(complete("ex"), {"export-backup", "export-pdf"})

    def test_offers_each_commands_options(self):
        usages, _ = cli_commands()
        for name, usage in usages.items():
            with self.subTest(command=name):
                options = set(re.findall(r"--[a-z-]+", usage)) | {"--help"}
                self.assertEqual(complete(name, "--"), options)

    def test_offers_section_names(self):
        self.assertIn("shopping", complete("add", "--section", "sh"))
        self.assertEqual(complete("list", "--section", "jo"), {"journal"})


if __name__ == "__main__":
    unittest.main(verbosity=2)
