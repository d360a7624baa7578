#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes a desktop entry from its template: a line "_Key=English text" becomes "Key=English text"
# followed by "Key[locale]=..." for every catalogue in PO_DIR that translates the text, so that
# the launcher shows the action in the desktop's language from the program's own catalogues.
# Usage: translate_desktop_entry.py TEMPLATE PO_DIR OUTPUT
import pathlib
import re
import sys

# Catalogue names that are no POSIX locale name.
LOCALES = {"pt-BR": "pt_BR", "zh-Hans": "zh_CN", "zh-Hant": "zh_TW"}


def unquote(text):
    return re.sub(r'\\(.)', lambda m: {"n": "\n", "t": "\t"}.get(m.group(1), m.group(1)), text)


def catalogue(path):
    """msgid -> msgstr of the singular entries of one .po file."""
    entries, msgid, msgstr, field = {}, None, None, None
    for line in path.read_text(encoding="utf-8").splitlines() + [""]:
        if line.startswith("msgid "):
            if msgid and msgstr:
                entries[msgid] = msgstr
            msgid, msgstr, field = unquote(line[7:-1]), None, "id"
        elif line.startswith("msgstr "):
            msgstr, field = unquote(line[8:-1]), "str"
        elif line.startswith('"') and field:
            if field == "id":
                msgid += unquote(line[1:-1])
            elif msgstr is not None:
                msgstr += unquote(line[1:-1])
        elif not line.strip():
            if msgid and msgstr:
                entries[msgid] = msgstr
            msgid, msgstr, field = None, None, None
    return entries


def main():
    template, po_dir, output = sys.argv[1], pathlib.Path(sys.argv[2]), sys.argv[3]
    catalogues = sorted((LOCALES.get(p.stem, p.stem), catalogue(p)) for p in po_dir.glob("*.po"))
    lines = []
    for line in pathlib.Path(template).read_text(encoding="utf-8").splitlines():
        if line.startswith("_"):
            key, text = line[1:].split("=", 1)
            lines.append(f"{key}={text}")
            for locale, entries in catalogues:
                if entries.get(text):
                    lines.append(f"{key}[{locale}]={entries[text]}")
        else:
            lines.append(line)
    pathlib.Path(output).write_text("\n".join(lines) + "\n", encoding="utf-8")


main()
