#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Turns the gettext catalogues under po/ into the C++ translation table.

The table is static data compiled into the application, so the build reads the catalogues
once and emits sorted arrays that the lookup searches by key. Only the subset of the PO format
that the catalogues use is accepted: a header entry, msgid/msgstr pairs and plural entries
(msgid, msgid_plural, msgstr[0] ...) with multi-line strings and C escapes, comments and flags.
Message contexts are refused because the table has no place for them; fuzzy and obsolete
entries are skipped exactly as gettext skips them.

Each catalogue's Plural-Forms header is checked (its expression may use only what gettext
allows, and must pick a form below nplurals for every count) and compiled into a C++ function,
so that the lookup picks a plural form exactly as gettext would.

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


class Entry:
    """One message: `plural` is None for a plain text, whose `forms` hold its one msgstr."""

    def __init__(self, msgid, plural, forms, line):
        self.msgid = msgid
        self.plural = plural
        self.forms = forms
        self.line = line


def parse_po(path):
    """Returns (header text, list of Entry) of the catalogue at `path`."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")

    entries = []
    header = None
    seen = {}
    state = {}

    def reset():
        state.update(flags=set(), msgid=None, plural=None, forms={}, field=None, line=0)

    def flush():
        nonlocal header
        if state["msgid"] is None:
            if state["forms"]:
                raise PoError(path, state["line"], "msgstr without msgid")
            reset()
            return
        forms = state["forms"]
        if not forms:
            raise PoError(path, state["line"], "msgid without msgstr")
        if state["plural"] is None:
            if list(forms) != [None]:
                raise PoError(path, state["line"], "msgstr[n] without msgid_plural")
            texts = [forms[None]]
        else:
            if None in forms:
                raise PoError(path, state["line"], "plain msgstr after msgid_plural")
            if sorted(forms) != list(range(len(forms))):
                raise PoError(path, state["line"], "plural forms must be msgstr[0], msgstr[1], ...")
            texts = [forms[i] for i in range(len(forms))]
        msgid = state["msgid"]
        if msgid == "":
            if header is not None:
                raise PoError(path, state["line"], "second header entry")
            if state["plural"] is not None:
                raise PoError(path, state["line"], "the header has no plural forms")
            header = texts[0]
        elif "fuzzy" not in state["flags"]:
            if msgid in seen:
                raise PoError(path, state["line"], f"duplicate msgid (first on line {seen[msgid]})")
            seen[msgid] = state["line"]
            entries.append(Entry(msgid, state["plural"], texts, state["line"]))
        reset()

    reset()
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
            if state["msgid"] is not None and state["forms"]:
                flush()
            continue
        if line.startswith("msgctxt"):
            raise PoError(path, number, "message contexts are not supported")
        if line.startswith("msgid_plural "):
            if state["msgid"] is None or state["plural"] is not None or state["forms"]:
                raise PoError(path, number, "msgid_plural out of place")
            state["plural"] = _unquote(path, number, line[len("msgid_plural ") :])
            state["field"] = "plural"
            continue
        if line.startswith("msgid "):
            if state["msgid"] is not None:
                flush()
            state["msgid"] = _unquote(path, number, line[len("msgid ") :])
            state["field"] = "msgid"
            state["line"] = number
            continue
        if line.startswith("msgstr"):
            rest = line[len("msgstr") :]
            index = None
            if rest.startswith("["):
                close = rest.find("]")
                if close < 0 or not rest[1:close].isdigit():
                    raise PoError(path, number, "malformed msgstr[n]")
                index = int(rest[1:close])
                rest = rest[close + 1 :]
            elif not rest.startswith(" "):
                raise PoError(path, number, f"unexpected line: {line[:40]}")
            if state["msgid"] is None or index in state["forms"]:
                raise PoError(path, number, "msgstr out of place")
            state["forms"][index] = _unquote(path, number, rest)
            state["field"] = ("form", index)
            continue
        if line.startswith('"'):
            field = state["field"]
            if field is None:
                raise PoError(path, number, "string continuation without a field")
            text = _unquote(path, number, line)
            if isinstance(field, tuple):
                state["forms"][field[1]] += text
            else:
                state[field] += text
            continue
        raise PoError(path, number, f"unexpected line: {line[:40]}")
    flush()
    if header is None:
        raise PoError(path, 1, "missing header entry")
    return header, entries


# --- Plural-Forms expressions ------------------------------------------------------------------
# The C subset gettext evaluates: the variable n, decimal numbers, ! * / % + - < <= > >= == !=
# && || ?: and parentheses. Parsed here once, checked by evaluating it, and written back out
# fully parenthesised, so that C++ reads it exactly as this evaluator does.

_BINARY = [("||",), ("&&",), ("==", "!="), ("<", "<=", ">", ">="), ("+", "-"), ("*", "/", "%")]


def _tokens(path, text):
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c.isspace():
            i += 1
        elif c.isdigit():
            j = i
            while j < len(text) and text[j].isdigit():
                j += 1
            out.append(("num", int(text[i:j])))
            i = j
        elif c == "n":
            out.append(("n", None))
            i += 1
        elif text[i : i + 2] in ("||", "&&", "==", "!=", "<=", ">="):
            out.append(("op", text[i : i + 2]))
            i += 2
        elif c in "!*/%+-<>?:()":
            out.append(("op", c))
            i += 1
        else:
            raise PoError(path, 1, f"Plural-Forms: unexpected {c!r}")
    return out


def parse_plural_expression(path, text):
    """The syntax tree of a plural expression: ("n",), ("num", v), (op, a[, b[, c]])."""
    tokens = _tokens(path, text)
    at = [0]

    def peek():
        return tokens[at[0]] if at[0] < len(tokens) else (None, None)

    def take(value):
        if peek() != ("op", value):
            raise PoError(path, 1, f"Plural-Forms: expected {value!r}")
        at[0] += 1

    def ternary():
        condition = binary(0)
        if peek() == ("op", "?"):
            at[0] += 1
            then = ternary()
            take(":")
            return ("?:", condition, then, ternary())
        return condition

    def binary(level):
        if level == len(_BINARY):
            return unary()
        left = binary(level + 1)
        while peek()[0] == "op" and peek()[1] in _BINARY[level]:
            op = peek()[1]
            at[0] += 1
            left = (op, left, binary(level + 1))
        return left

    def unary():
        kind, value = peek()
        if (kind, value) == ("op", "!"):
            at[0] += 1
            return ("!", unary())
        if (kind, value) == ("op", "("):
            at[0] += 1
            inner = ternary()
            take(")")
            return inner
        if kind == "num":
            at[0] += 1
            return ("num", value)
        if kind == "n":
            at[0] += 1
            return ("n",)
        raise PoError(path, 1, "Plural-Forms: incomplete expression")

    tree = ternary()
    if at[0] != len(tokens):
        raise PoError(path, 1, "Plural-Forms: trailing text")
    return tree


def evaluate_plural(tree, n):
    """The value of `tree` for the count `n`, with C's unsigned arithmetic."""
    op = tree[0]
    if op == "n":
        return n
    if op == "num":
        return tree[1]
    if op == "!":
        return int(not evaluate_plural(tree[1], n))
    if op == "?:":
        return evaluate_plural(tree[2] if evaluate_plural(tree[1], n) else tree[3], n)
    a = evaluate_plural(tree[1], n)
    if op == "&&":
        return int(bool(a) and bool(evaluate_plural(tree[2], n)))
    if op == "||":
        return int(bool(a) or bool(evaluate_plural(tree[2], n)))
    b = evaluate_plural(tree[2], n)
    if op in ("/", "%") and b == 0:
        raise ZeroDivisionError
    mask = (1 << 64) - 1
    return {
        "==": lambda: int(a == b),
        "!=": lambda: int(a != b),
        "<": lambda: int(a < b),
        "<=": lambda: int(a <= b),
        ">": lambda: int(a > b),
        ">=": lambda: int(a >= b),
        "+": lambda: (a + b) & mask,
        "-": lambda: (a - b) & mask,
        "*": lambda: (a * b) & mask,
        "/": lambda: a // b,
        "%": lambda: a % b,
    }[op]()


def cpp_plural(tree):
    """`tree` as a C++ expression over `std::size_t n`, every operation in parentheses."""
    op = tree[0]
    if op == "n":
        return "n"
    if op == "num":
        return f"{tree[1]}u"
    if op == "!":
        return f"(!{cpp_plural(tree[1])})"
    if op == "?:":
        # Both branches as counts, so that a comparison in one and a number in the other meet.
        return (
            f"({cpp_plural(tree[1])} ? std::size_t({cpp_plural(tree[2])})"
            f" : std::size_t({cpp_plural(tree[3])}))"
        )
    return f"({cpp_plural(tree[1])} {op} {cpp_plural(tree[2])})"


# Counts the check evaluates a rule at: every small number and the turns of the usual rules.
_CHECKED_COUNTS = list(range(0, 1001)) + [10**k + d for k in range(3, 10) for d in range(0, 30)]


def plural_rule(path, header):
    """(nplurals, syntax tree) of the catalogue's Plural-Forms header, checked."""
    declared = header_field(header, "Plural-Forms")
    if declared is None:
        raise PoError(path, 1, "missing Plural-Forms header")
    parts = {}
    for part in declared.split(";"):
        key, equals, value = part.partition("=")
        if equals:
            parts[key.strip()] = value.strip()
    count = parts.get("nplurals", "")
    if not count.isdigit() or not 1 <= int(count) <= 6 or "plural" not in parts:
        raise PoError(path, 1, f"malformed Plural-Forms: {declared}")
    nplurals = int(count)
    tree = parse_plural_expression(path, parts["plural"])
    try:
        for n in _CHECKED_COUNTS:
            if not 0 <= evaluate_plural(tree, n) < nplurals:
                raise PoError(path, 1, f"Plural-Forms: the form for {n} is not below {nplurals}")
    except ZeroDivisionError:
        raise PoError(path, 1, "Plural-Forms: division by zero") from None
    return nplurals, tree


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


def emit(template, catalogues):
    """The C++ table. `template`: list of Entry; `catalogues`: code -> Catalogue."""
    plain_keys = sorted((e.msgid for e in template if e.plural is None), key=utf8_order)
    plural_keys = sorted(
        ((e.msgid, e.plural) for e in template if e.plural is not None),
        key=lambda key: utf8_order(key[0]),
    )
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
    for key in plain_keys:
        out.append(f"    {cpp_string(key)},")
    if not plain_keys:
        out.append('    "",')
    out.append("};")
    out.append("")
    out.append("constexpr PluralKey kPluralKeys[] = {")
    for singular, plural in plural_keys:
        out.append(f"    {{{cpp_string(singular)}, {cpp_string(plural)}}},")
    if not plural_keys:
        out.append('    {"", ""},')
    out.append("};")
    names = []
    for code, catalogue in sorted(catalogues.items()):
        name = code.replace("-", "_")
        names.append((code, name, catalogue))
        out.append("")
        out.append(f"constexpr TranslationRow kRows_{name}[] = {{")
        for key, text in sorted(catalogue.rows, key=lambda row: utf8_order(row[0])):
            out.append(f"    {{{cpp_string(key)}, {cpp_string(text)}}},")
        if not catalogue.rows:
            out.append('    {"", ""},')
        out.append("};")
        plurals = sorted(catalogue.plurals, key=lambda row: utf8_order(row[0]))
        out.append("")
        out.append(f"constexpr std::string_view kForms_{name}[] = {{")
        for _, forms in plurals:
            for form in forms:
                out.append(f"    {cpp_string(form)},")
        if not plurals:
            out.append('    "",')
        out.append("};")
        out.append("")
        out.append(f"constexpr PluralRow kPlurals_{name}[] = {{")
        offset = 0
        for key, forms in plurals:
            span = f"std::span<const std::string_view>(kForms_{name} + {offset}, {len(forms)})"
            out.append(f"    {{{cpp_string(key)}, {span}}},")
            offset += len(forms)
        if not plurals:
            out.append("    {\"\", {}},")
        out.append("};")
        out.append("")
        out.append(f"std::size_t pluralForm_{name}([[maybe_unused]] std::size_t n) {{")
        out.append(f"  return std::size_t({cpp_plural(catalogue.rule)});")
        out.append("}")
    out.append("")
    out.append("struct Catalogue {")
    out.append("  std::string_view code;")
    out.append("  std::span<const TranslationRow> rows;")
    out.append("  std::span<const PluralRow> plurals;")
    out.append("  std::size_t pluralForms;")
    out.append("  std::size_t (*pluralForm)(std::size_t);")
    out.append("};")
    out.append("")
    out.append(f"constexpr std::array<Catalogue, {len(names)}> kCatalogues = {{{{")
    for code, name, catalogue in names:
        rows = f"std::span<const TranslationRow>(kRows_{name}, {len(catalogue.rows)})"
        plurals = f"std::span<const PluralRow>(kPlurals_{name}, {len(catalogue.plurals)})"
        out.append(
            f"    {{{cpp_string(code)}, {rows}, {plurals}, {catalogue.nplurals}, "
            f"pluralForm_{name}}},"
        )
    out.append("}};")
    out.append("")
    out.append("const Catalogue* catalogueOf(std::string_view languageCode) {")
    out.append("  for (const Catalogue& catalogue : kCatalogues) {")
    out.append("    if (catalogue.code == languageCode) return &catalogue;")
    out.append("  }")
    out.append("  return nullptr;")
    out.append("}")
    out.append("")
    out.append("}  // namespace")
    out.append("")
    out.append("std::span<const std::string_view> translationKeys() {")
    out.append(f"  return std::span<const std::string_view>(kKeys, {len(plain_keys)});")
    out.append("}")
    out.append("")
    out.append("std::span<const PluralKey> pluralKeys() {")
    out.append(f"  return std::span<const PluralKey>(kPluralKeys, {len(plural_keys)});")
    out.append("}")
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
    out.append("  const Catalogue* catalogue = catalogueOf(languageCode);")
    out.append("  return catalogue ? catalogue->rows : std::span<const TranslationRow>();")
    out.append("}")
    out.append("")
    out.append("std::span<const PluralRow> pluralRows(std::string_view languageCode) {")
    out.append("  const Catalogue* catalogue = catalogueOf(languageCode);")
    out.append("  return catalogue ? catalogue->plurals : std::span<const PluralRow>();")
    out.append("}")
    out.append("")
    out.append("std::size_t pluralFormCount(std::string_view languageCode) {")
    out.append("  const Catalogue* catalogue = catalogueOf(languageCode);")
    out.append("  return catalogue ? catalogue->pluralForms : 2;")
    out.append("}")
    out.append("")
    out.append("std::size_t pluralForm(std::string_view languageCode, std::size_t count) {")
    out.append("  const Catalogue* catalogue = catalogueOf(languageCode);")
    out.append("  if (!catalogue) return count == 1 ? 0 : 1;")
    out.append("  return catalogue->pluralForm(count);")
    out.append("}")
    out.append("")
    out.append("}  // namespace pelmora")
    out.append("")
    return "\n".join(out)


class Catalogue:
    def __init__(self, nplurals, rule):
        self.nplurals = nplurals
        self.rule = rule
        self.rows = []  # (key, text)
        self.plurals = []  # (key, [forms])


def read_catalogue(path, template_plurals):
    """The translations of the catalogue at `path`: (code, Catalogue)."""
    header, entries = parse_po(path)
    code = language_code(path, header)
    catalogue = Catalogue(*plural_rule(path, header))
    for entry in entries:
        expected = template_plurals.get(entry.msgid)
        if (entry.plural is None) != (expected is None) or (
            entry.plural is not None and entry.plural != expected
        ):
            raise PoError(path, entry.line, "plural entry does not match the template")
        if entry.plural is None:
            # An empty msgstr means "not translated yet": the lookup falls back to English.
            if entry.forms[0]:
                catalogue.rows.append((entry.msgid, entry.forms[0]))
            continue
        filled = [form for form in entry.forms if form]
        if not filled:
            continue
        if len(filled) != len(entry.forms) or len(entry.forms) != catalogue.nplurals:
            raise PoError(
                path, entry.line, f"a plural entry needs all {catalogue.nplurals} forms"
            )
        catalogue.plurals.append((entry.msgid, entry.forms))
    return code, catalogue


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
        _, template = parse_po(args.template)
        template_plurals = {e.msgid: e.plural for e in template if e.plural is not None}
        catalogues = {}
        for path in args.catalogues:
            code, catalogue = read_catalogue(path, template_plurals)
            if code in catalogues:
                raise PoError(path, 1, f"second catalogue for {code}")
            catalogues[code] = catalogue
        write_if_changed(args.output, emit(template, catalogues))
        return 0
    except (PoError, OSError, UnicodeDecodeError) as error:
        print(f"po_to_table: {error}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
