#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Turns the gettext catalogues under po/ into the C++ translation table.

The table is static data compiled into the application, so the build reads the catalogues
once and emits sorted arrays that the lookup searches by key. Only the subset of the PO format
that the catalogues use is accepted: a header entry, msgid/msgstr pairs with multi-line
strings and C escapes, comments and flags. Plural forms and message contexts are refused
because the table has no place for them; fuzzy and obsolete entries are skipped exactly as
gettext skips them.

Usage:
  po_to_table.py --template po/pelmora.pot --output table.cc po/de.po po/fr.po ...
"""

import argparse
import os
import sys

_ESCAPES = {
    "n": "\n",
    "t": "\t",
    "r": "\r",
    '"': '"',
    "\\": "\\",
    "a": "\a",
    "b": "\b",
    "f": "\f",
    "v": "\v",
}


class PoError(Exception):
    def __init__(self, path, line, message):
        super().__init__(f"{path}:{line}: {message}")


def _unquote(path, number, text):
    """Decodes one quoted PO string such as "a\\n\\"b\"" into its text."""
    text = text.strip()
    if len(text) < 2 or text[0] != '"' or text[-1] != '"':
        raise PoError(path, number, "expected a quoted string")
    body = text[1:-1]
    out = []
    i = 0
    while i < len(body):
        c = body[i]
        if c == '"':
            raise PoError(path, number, "unescaped quote inside a string")
        if c != "\\":
            out.append(c)
            i += 1
            continue
        if i + 1 >= len(body):
            raise PoError(path, number, "string ends with a backslash")
        e = body[i + 1]
        if e in _ESCAPES:
            out.append(_ESCAPES[e])
            i += 2
        elif e in "01234567":
            j = i + 1
            while j < len(body) and j < i + 4 and body[j] in "01234567":
                j += 1
            out.append(chr(int(body[i + 1 : j], 8)))
            i = j
        else:
            raise PoError(path, number, f"unknown escape \\{e}")
    return "".join(out)


def parse_po(path):
    """Returns (header text, list of (msgid, msgstr, line)) of the catalogue at `path`."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")

    entries = []
    header = None
    seen = {}
    state = {"flags": set(), "msgid": None, "msgstr": None, "field": None, "line": 0}

    def flush():
        if state["msgid"] is None:
            if state["msgstr"] is not None:
                raise PoError(path, state["line"], "msgstr without msgid")
            state["flags"] = set()
            return
        if state["msgstr"] is None:
            raise PoError(path, state["line"], "msgid without msgstr")
        msgid, msgstr = state["msgid"], state["msgstr"]
        nonlocal header
        if msgid == "":
            if header is not None:
                raise PoError(path, state["line"], "second header entry")
            header = msgstr
        elif "fuzzy" not in state["flags"]:
            if msgid in seen:
                raise PoError(path, state["line"], f"duplicate msgid (first on line {seen[msgid]})")
            seen[msgid] = state["line"]
            entries.append((msgid, msgstr, state["line"]))
        state.update(flags=set(), msgid=None, msgstr=None, field=None, line=0)

    for number, raw in enumerate(lines, start=1):
        line = raw.strip()
        if not line:
            flush()
            continue
        if line.startswith("#~"):
            continue  # obsolete entry
        if line.startswith("#,"):
            if state["msgid"] is not None:
                flush()
            state["flags"] |= {flag.strip() for flag in line[2:].split(",")}
            continue
        if line.startswith("#"):
            if state["msgid"] is not None and state["msgstr"] is not None:
                flush()
            continue
        if line.startswith("msgctxt") or line.startswith("msgid_plural") or line.startswith(
            "msgstr["
        ):
            raise PoError(path, number, "message contexts and plural forms are not supported")
        if line.startswith("msgid "):
            if state["msgid"] is not None:
                flush()
            state["msgid"] = _unquote(path, number, line[len("msgid ") :])
            state["field"] = "msgid"
            state["line"] = number
            continue
        if line.startswith("msgstr "):
            if state["msgid"] is None or state["msgstr"] is not None:
                raise PoError(path, number, "msgstr out of place")
            state["msgstr"] = _unquote(path, number, line[len("msgstr ") :])
            state["field"] = "msgstr"
            continue
        if line.startswith('"'):
            if state["field"] is None:
                raise PoError(path, number, "string continuation without a field")
            state[state["field"]] += _unquote(path, number, line)
            continue
        raise PoError(path, number, f"unexpected line: {line[:40]}")
    flush()
    if header is None:
        raise PoError(path, 1, "missing header entry")
    return header, entries


def header_field(header, name):
    for line in header.split("\n"):
        key, _, value = line.partition(":")
        if key.strip() == name:
            return value.strip()
    return None


def language_code(path, header):
    """The catalogue's language code, taken from its file name and checked against its header."""
    code = os.path.splitext(os.path.basename(path))[0]
    declared = header_field(header, "Language")
    if declared is None or declared.replace("_", "-") != code:
        raise PoError(path, 1, f"header Language {declared!r} does not match the file name")
    content_type = header_field(header, "Content-Type") or ""
    if "charset=UTF-8" not in content_type:
        raise PoError(path, 1, "catalogue must declare charset=UTF-8")
    return code


def cpp_string(text):
    """A C++ string literal for `text`, UTF-8 kept as it is, control characters escaped."""
    out = ['"']
    for c in text:
        if c == "\\":
            out.append("\\\\")
        elif c == '"':
            out.append('\\"')
        elif c == "\n":
            out.append("\\n")
        elif c == "\t":
            out.append("\\t")
        elif ord(c) < 0x20 or ord(c) == 0x7F:
            out.append("\\%03o" % ord(c))
        elif c == "?":
            out.append("\\?")  # no trigraphs, whatever the compiler's mode
        else:
            out.append(c)
    out.append('"')
    return "".join(out)


def utf8_order(text):
    # The lookup compares std::string_view bytes, so the arrays are sorted by UTF-8 bytes.
    return text.encode("utf-8")


def emit(template_keys, catalogues):
    out = []
    out.append("// SPDX-License-Identifier: GPL-3.0-or-later")
    out.append("// Generated by tools/po_to_table.py from po/*.po; edit the catalogues instead.")
    out.append('#include "app/l10n/translation_table.h"')
    out.append("")
    out.append("#include <array>")
    out.append("")
    out.append("namespace pelmora {")
    out.append("namespace {")
    out.append("")
    out.append("constexpr std::string_view kKeys[] = {")
    for key in sorted(template_keys, key=utf8_order):
        out.append(f"    {cpp_string(key)},")
    out.append("};")
    names = []
    for code, rows in sorted(catalogues.items()):
        name = "kRows_" + code.replace("-", "_")
        names.append((code, name, len(rows)))
        out.append("")
        out.append(f"constexpr TranslationRow {name}[] = {{")
        for key, text in sorted(rows, key=lambda row: utf8_order(row[0])):
            out.append(f"    {{{cpp_string(key)}, {cpp_string(text)}}},")
        if not rows:
            out.append('    {"", ""},')
        out.append("};")
    out.append("")
    out.append("struct Catalogue {")
    out.append("  std::string_view code;")
    out.append("  std::span<const TranslationRow> rows;")
    out.append("};")
    out.append("")
    out.append(f"constexpr std::array<Catalogue, {len(names)}> kCatalogues = {{{{")
    for code, name, count in names:
        span = f"std::span<const TranslationRow>({name}, {count})"
        out.append(f"    {{{cpp_string(code)}, {span}}},")
    out.append("}};")
    out.append("")
    out.append("}  // namespace")
    out.append("")
    out.append("std::span<const std::string_view> translationKeys() { return kKeys; }")
    out.append("")
    out.append("std::span<const std::string_view> translatedLanguageCodes() {")
    out.append(f"  static constexpr std::array<std::string_view, {len(names)}> codes = {{")
    for code, _, _ in names:
        out.append(f"      {cpp_string(code)},")
    out.append("  };")
    out.append("  return codes;")
    out.append("}")
    out.append("")
    out.append("std::span<const TranslationRow> translationRows(std::string_view languageCode) {")
    out.append("  for (const Catalogue& catalogue : kCatalogues) {")
    out.append("    if (catalogue.code == languageCode) return catalogue.rows;")
    out.append("  }")
    out.append("  return {};")
    out.append("}")
    out.append("")
    out.append("}  // namespace pelmora")
    out.append("")
    return "\n".join(out)


def write_if_changed(path, text):
    # Keeps the timestamp when nothing changed, so that dependants are not rebuilt.
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--template", required=True, help="the .pot file that lists every key")
    parser.add_argument("--output", required=True, help="the C++ file to write")
    parser.add_argument("catalogues", nargs="+")
    args = parser.parse_args(argv)

    try:
        _, template_entries = parse_po(args.template)
        template_keys = [msgid for msgid, _, _ in template_entries]
        catalogues = {}
        for path in args.catalogues:
            header, entries = parse_po(path)
            code = language_code(path, header)
            if code in catalogues:
                raise PoError(path, 1, f"second catalogue for {code}")
            # An empty msgstr means "not translated yet": the lookup falls back to English.
            catalogues[code] = [(msgid, msgstr) for msgid, msgstr, _ in entries if msgstr]
        write_if_changed(args.output, emit(template_keys, catalogues))
        return 0
    except (PoError, OSError, UnicodeDecodeError) as error:
        print(f"po_to_table: {error}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
