#!/usr/bin/env python3
"""The mutation check: puts one small fault at a time into the sources and
runs the unit tests against it. A fault that no test notices shows a
boundary the tests do not hold. See docs/testing.md.

    scripts/mutate.py [PATH ...] [--list] [--kinds K,...] [--limit N]
                      [--only FILE:LINE] [--jobs N] [--timeout SECONDS]
    scripts/mutate.py --self-test

PATH: files or folders to mutate (default: src/lec src/model src/import
src/encoders src/export src/core src/document src/command_line web/src);
folders give their .cpp and .h files. Only a file that a native unit test
links is mutated (read from build-mutate's link lines, configuring it if
need be): the rest, such as the page's WebAssembly side of web/src and
the Windows platform layer, is listed as not covered.

The faults, one a mutant, of four kinds (--kinds; the default all):
  compare   <  <->  <=        >  <->  >=        &&  <->  ||
            + 1  <->  - 1     (binary + or - with the literal 1: a bound off by two)
  call      a statement that is a call and nothing else, removed:
            'x.flush();' -> ';' (a check, a flush, a clean-up forgotten); never
            a call whose result is used, nor an assertion (a fact of correct
            code, which no test of correct code can see removed)
  return    a failure returned as success, in a function returning bool
            (or a lambda): 'return false;' -> 'return true;', and
            'return fail(...);' -> 'return true;' (fail, core/error.h,
            returns false)
  swap      two adjacent arguments of a call swapped, where both are one
            token and of one kind: literals of one kind (integers, floats,
            strings, characters, true and false), or names declared in the
            file with one and the same type ('const' and '&' aside); not in
            min, max, swap or hypot, where they commute
Nothing is changed in comments, string and character literals, preprocessor
lines (#include <...> among them), template argument lists, or the tokens
<<, >>, <<=, >>=, ->, <=> (a tokenizer reads them as tokens of their own).

A template's brackets are told from comparisons on one line at a time: a
'<' right after an identifier, with no space between (vector<, static_cast<,
std::min<), or after the keyword 'template', opens a template argument list
when a matching '>' follows on the same line (nested '<' counted, '>>'
closing two, brackets inside parentheses ignored; a ';', '{', '}', '&&',
'||', '?' or unmatched ')' on the way means it was a comparison). That '<' and
its '>' are left alone. This project writes comparisons with spaces around
them ('x < y'), which the rule never takes for a template; a comparison
written 'a<b' with a '>' later on its line would be skipped, and a template
written 'vector <int>' would give mutants that do not compile, which are
reported apart and not counted.

Statements are found by braces: a '{' after ')' (a function's or a
control statement's), after ']' (a lambda's), after else, do, try, ';',
'{', '}' or a case label within a function, opens a body; after a name,
'=', '(' or ',' it is a class, a namespace or a braced initializer, where
nothing is a statement. A function returns bool when the word before its
(qualified) name is 'bool', or its trailing return type is. A guess that
goes wrong gives a mutant that does not build, reported apart, or none.
--self-test checks these rules on a table of small pieces of C++.

Each mutant: the file is rewritten, the unit test executables rebuilt in
the preset mutate's tree (build-mutate, incrementally: a Release build
without debug information, linked with gold, so that relinking every test
executable takes seconds; with UBSan, the C++ library's bounds checks and
the assertions, so that an index one past an array fails as it does in
make test's sanitizer tree), and run until one fails
(caught), all pass (survived) or the time limit ends them (caught: a loop
made endless). The file's original bytes are written back in a finally
clause, also on Ctrl-C and on SIGTERM; at the end git must show the mutated
files as committed.

Exit status: 0 every mutant caught, 1 some survived, 2 usage or a failing
baseline, 3 a file not restored.
"""
import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
BUILD = ROOT / "build-mutate"
PRESET = "mutate"
DEFAULT_PATHS = ["src/lec", "src/model", "src/import", "src/encoders", "src/export", "src/core", "src/document",
                 "src/command_line", "web/src"]
SUFFIXES = (".cpp", ".h")

# --- Reading C++ into tokens. ---

# Longest first: the tokenizer takes the longest operator that matches.
OPERATORS = sorted(
    "<=> <<= >>= ->* ... << >> <= >= == != && || ++ -- += -= *= /= %= &= |= ^= -> :: .* "
    "< > + - * / % & | ^ ! ~ = ( ) [ ] { } ; , . ? : #".split(),
    key=len, reverse=True)
STRING_PREFIXES = {"u8", "u", "U", "L"}
RAW_PREFIXES = {"R", "u8R", "uR", "UR", "LR"}
# Words after which '+'/'-' is a sign, not an operator with two operands.
NOT_OPERANDS = {"return", "case", "throw", "co_return", "co_yield", "sizeof", "else", "do", "operator", "and",
                "or", "not", "new", "delete"}


@dataclass
class Token:
    kind: str  # 'id', 'num', 'op', 'str', 'chr'
    text: str
    start: int  # offset in the file's text
    line: int
    space_before: bool  # whitespace or a comment between it and the token before


def tokenize(text):
    """The tokens of text, without comments and preprocessor lines."""
    tokens = []
    i, n, line = 0, len(text), 1
    line_start = True  # nothing but space since the last line feed
    space = True

    def skip_quoted(j, quote):
        # j is just past the opening quote; returns the offset past the closing one.
        while j < n and text[j] != quote:
            if text[j] == "\\":
                j += 1
            elif text[j] == "\n":  # an unterminated literal ends at its line
                return j
            j += 1
        return j + 1

    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            line_start = True
            space = True
            i += 1
            continue
        if c in " \t\r\f\v":
            space = True
            i += 1
            continue
        if c == "\\" and text.startswith("\n", i + 1):  # a spliced line
            line += 1
            i += 2
            continue
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 2 if text.startswith("\\\n", i) else 1
            space = True
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            line += text.count("\n", i, end)
            i = end
            space = True
            continue
        if c == "#" and line_start:  # a directive, to its last spliced line
            while i < n and text[i] != "\n":
                if text.startswith("\\\n", i):
                    line += 1
                    i += 2
                elif text.startswith("/*", i):
                    end = text.find("*/", i + 2)
                    end = n if end < 0 else end + 2
                    line += text.count("\n", i, end)
                    i = end
                elif text.startswith("//", i):
                    while i < n and text[i] != "\n":
                        i += 1
                else:
                    i += 1
            continue
        line_start = False
        start, start_line = i, line
        if c.isalpha() or c == "_":
            while i < n and (text[i].isalnum() or text[i] == "_"):
                i += 1
            word = text[start:i]
            if i < n and text[i] == '"' and word in RAW_PREFIXES:
                close = text.find("(", i)
                delimiter = text[i + 1:close]
                end = text.find(")" + delimiter + '"', close)
                end = n if end < 0 else end + len(delimiter) + 2
                line += text.count("\n", i, end)
                i = end
                tokens.append(Token("str", text[start:i], start, start_line, space))
            elif i < n and text[i] in "\"'" and word in STRING_PREFIXES:
                quote = text[i]
                i = skip_quoted(i + 1, quote)
                tokens.append(Token("str" if quote == '"' else "chr", text[start:i], start, start_line, space))
            else:
                tokens.append(Token("id", word, start, start_line, space))
        elif c.isdigit() or (c == "." and i + 1 < n and text[i + 1].isdigit()):
            # A pp-number: digits, letters, '.', digit separators, exponent signs.
            i += 1
            while i < n:
                d = text[i]
                if d.isalnum() or d in "._" or (d in "+-" and text[i - 1] in "eEpP"):
                    i += 1
                elif d == "'" and i + 1 < n and text[i + 1].isalnum():
                    i += 2
                else:
                    break
            tokens.append(Token("num", text[start:i], start, start_line, space))
        elif c == '"':
            i = skip_quoted(i + 1, '"')
            tokens.append(Token("str", text[start:i], start, start_line, space))
        elif c == "'":
            i = skip_quoted(i + 1, "'")
            tokens.append(Token("chr", text[start:i], start, start_line, space))
        else:
            op = next((o for o in OPERATORS if text.startswith(o, i)), c)
            i += len(op)
            tokens.append(Token("op", op, start, start_line, space))
        space = False
    return tokens


def template_brackets(tokens):
    """Indices of the '<' and '>' tokens that open and close template
    argument lists, by the one-line rule in this file's header."""
    skip = set()
    for k, t in enumerate(tokens):
        if t.text != "<" or k == 0:
            continue
        before = tokens[k - 1]
        if not (before.kind == "id" and (before.text == "template" or not t.space_before)):
            continue
        depth, parens, closes = 1, 0, []
        for j in range(k + 1, len(tokens)):
            u = tokens[j]
            if u.line != t.line or u.text in (";", "{", "}"):
                break
            if u.text == "(":
                parens += 1
            elif u.text == ")":
                if parens == 0:
                    break
                parens -= 1
            elif u.text in ("&&", "||", "?") and parens == 0:
                break
            elif parens == 0 and u.text == "<":
                depth += 1
            elif parens == 0 and u.text in (">", ">>"):
                depth -= len(u.text)
                closes.append(j)
                if depth <= 0:
                    skip.add(k)
                    skip.update(closes)  # nested closes are skipped with it
                    break
    return skip


# --- The mutants. ---

FLIPS = {"<": "<=", "<=": "<", ">": ">=", ">=": ">", "&&": "||", "||": "&&"}
ONE = {"1", "1u", "1U", "1l", "1L", "1ul", "1UL", "1uL", "1Ul", "1lu", "1LU", "1ll", "1LL", "1ull", "1ULL"}
KINDS = ("compare", "call", "return", "swap")


@dataclass
class Mutant:
    path: Path  # relative to ROOT
    line: int
    column: int
    start: int
    old: str  # the text replaced, from start on
    new: str
    source_line: str
    kind: str = "compare"

    def where(self):
        return f"{self.path}:{self.line}:{self.column}"

    def change(self):
        return f"'{' '.join(self.old.split())}' -> '{self.new}'"


def is_operand_end(t):
    if t.kind == "id":
        return t.text not in NOT_OPERANDS
    return t.kind in ("num", "str", "chr") or t.text in (")", "]")


def compare_mutants(tokens, skip, add):
    for k, t in enumerate(tokens):
        if t.kind != "op":
            continue
        if k > 0 and tokens[k - 1].text == "operator":
            continue  # operator<, operator&&: a name, not a comparison
        if t.text in FLIPS and k not in skip:
            add("compare", t.start, t.text, FLIPS[t.text])
        elif t.text in ("+", "-") and 0 < k < len(tokens) - 1:
            nxt = tokens[k + 1]
            if nxt.kind == "num" and nxt.text in ONE and is_operand_end(tokens[k - 1]):
                add("compare", t.start, t.text, "-" if t.text == "+" else "+")


# Words that begin a statement but no call, or a call that is no fault to
# remove: an assertion states a fact of correct code, which no test of
# correct code can see removed.
NOT_CALLS = {"return", "if", "for", "while", "switch", "do", "else", "case", "default", "break", "continue",
             "goto", "throw", "delete", "new", "using", "typedef", "static_assert", "assert", "sizeof",
             "co_return", "co_yield", "co_await", "template", "typename", "namespace", "struct", "class",
             "enum", "union", "public", "private", "protected", "friend", "operator", "try", "catch",
             "const", "constexpr", "static", "inline", "extern", "auto", "void", "bool", "int", "char",
             "unsigned", "signed", "long", "short", "float", "double", "virtual", "explicit", "noexcept",
             "decltype", "alignof", "alignas", "requires", "concept"}
CONTROL = {"if", "for", "while", "switch", "catch"}
QUALIFIERS = {"const", "noexcept", "override", "final", "mutable"}
# Calls whose arguments commute: a swap there changes nothing.
COMMUTING = {"min", "max", "swap", "hypot"}
TYPE_WORDS = {"bool", "char", "int", "unsigned", "signed", "long", "short", "float", "double", "void", "auto",
              "const", "this", "nullptr", "sizeof", "new", "delete"}


def brackets(tokens):
    """The index of the matching bracket of each (, [ and { and its closer."""
    match, stack = {}, []
    for k, t in enumerate(tokens):
        if t.kind != "op":
            continue
        if t.text in ("(", "[", "{"):
            stack.append(k)
        elif t.text in (")", "]", "}") and stack:
            o = stack.pop()
            match[o], match[k] = k, o
    return match


def scopes(tokens, match):
    """For each '{': ('stmt', returns) where statements follow (a function's
    or lambda's body, or a block in one; returns is 'bool', 'other' or
    'lambda', a deduced type), or ('other', None): a namespace, a class, an
    enum, a braced initializer."""
    kinds = {}
    stack = []  # the scopes of the open braces
    for k, t in enumerate(tokens):
        if t.text == "}" and t.kind == "op":
            if stack:
                stack.pop()
            continue
        if t.text != "{" or t.kind != "op":
            continue
        outer = stack[-1] if stack else ("other", None)
        scope = ("other", None)
        j = k - 1
        while j >= 0 and tokens[j].kind == "id" and tokens[j].text in QUALIFIERS:
            j -= 1
        before = tokens[j] if j >= 0 else None
        if before is None:
            pass
        elif j >= 1 and before.kind == "id" and tokens[j - 1].text == "->":
            scope = ("stmt", "bool" if before.text == "bool" else "other")  # a trailing return type
        elif before.text == ")" and j in match:
            o = match[j]
            name = tokens[o - 1] if o > 0 else None
            if name is None:
                pass
            elif name.text in CONTROL:
                scope = ("stmt", outer[1]) if outer[0] == "stmt" else ("other", None)
            elif name.text == "]":
                scope = ("stmt", "lambda")
            elif name.kind == "id" or name.text == ")":
                # A function's name, qualified or not (or operator()): the
                # return type stands before it.
                q = o - 1 if name.kind == "id" else o - 3
                while q >= 2 and tokens[q - 1].text in ("::", "~") and tokens[q - 2].kind == "id":
                    q -= 2
                while q >= 1 and tokens[q - 1].text == "::":
                    q -= 1
                if q >= 1 and tokens[q - 1].text == "operator":
                    q -= 1
                ret = tokens[q - 1].text if q >= 1 else ""
                if outer[0] == "stmt" and ret in ("", ";", "{", "}", "return", "=", "(", ",", "&&", "||", "!"):
                    scope = ("other", None)  # a call with a braced argument after it? nothing to tell
                else:
                    scope = ("stmt", "bool" if ret == "bool" else "other")
        elif before.text in ("else", "do", "try") or (before.kind == "op" and before.text in (";", "{", "}", ":")):
            scope = ("stmt", outer[1]) if outer[0] == "stmt" else ("other", None)
        elif before.text == "]":
            scope = ("stmt", "lambda")  # [&] { ... }
        kinds[k] = scope
        stack.append(scope)
    return kinds


def enclosing(tokens, match, kinds):
    """For each token, the '{' or '(' or '[' that holds it nearest, or None."""
    inner, stack = [], []
    for k, t in enumerate(tokens):
        if t.kind == "op" and t.text in (")", "]", "}") and stack:
            stack.pop()
        inner.append(stack[-1] if stack else None)
        if t.kind == "op" and t.text in ("(", "[", "{"):
            stack.append(k)
    return inner


def statement_starts(tokens, match, kinds, inner):
    """Indices of the tokens that begin a statement in a function's body."""
    starts = []
    for k, t in enumerate(tokens):
        holder = inner[k]
        if holder is None or tokens[holder].text != "{" or kinds.get(holder, ("other",))[0] != "stmt":
            continue
        if k == holder + 1:
            starts.append(k)
            continue
        prev = tokens[k - 1]
        if prev.kind == "op" and prev.text in (";", "}"):
            starts.append(k)
        elif prev.kind == "id" and prev.text == "else":
            starts.append(k)
        elif prev.text == ")" and (k - 1) in match and match[k - 1] > 0 and \
                tokens[match[k - 1] - 1].text in ("if", "for", "while", "switch"):
            starts.append(k)
        elif prev.text == ":":
            # After a label of a switch: case X: f(); (not a ?: or a class's public:)
            j = k - 2
            while j > holder and tokens[j].text not in (";", "{", "}", "?"):
                j -= 1
            if tokens[j + 1].text in ("case", "default") and tokens[j].text != "?":
                starts.append(k)
    return starts


def call_statement_end(tokens, k, match):
    """The index of the ';' that ends a statement made of one call (a.b(x);,
    f(x).g(y);, v[i].reset();) begun at k, or None."""
    n = len(tokens)
    j = k
    if tokens[j].text == "::":
        j += 1
    while True:
        if j >= n or tokens[j].kind != "id" or tokens[j].text in NOT_CALLS:
            return None
        j += 1
        while j < n and tokens[j].text == "[" and j in match:
            j = match[j] + 1
        if j < n and tokens[j].text in ("::", ".", "->"):
            j += 1
            continue
        if j >= n or tokens[j].text != "(" or j not in match:
            return None
        j = match[j] + 1
        while j < n and tokens[j].text == "[" and j in match:
            j = match[j] + 1
        if j < n and tokens[j].text == ";":
            return j
        if j < n and tokens[j].text in (".", "->"):
            j += 1
            continue
        return None


def call_mutants(tokens, match, kinds, inner, text, add):
    for k in statement_starts(tokens, match, kinds, inner):
        end = call_statement_end(tokens, k, match)
        if end is not None:
            start = tokens[k].start
            add("call", start, text[start:tokens[end].start + 1], ";")


def returns_of(k, tokens, kinds, inner):
    """What the function holding token k returns: 'bool', 'other',
    'lambda' (a deduced type), or None outside a function."""
    holder = inner[k]
    while holder is not None:
        if tokens[holder].text == "{":
            scope = kinds.get(holder, ("other", None))
            return scope[1] if scope[0] == "stmt" else None
        holder = inner[holder]
    return None


def return_mutants(tokens, match, kinds, inner, add):
    n = len(tokens)
    for k, t in enumerate(tokens):
        if t.kind != "id" or t.text != "return" or k + 2 >= n:
            continue
        returns = returns_of(k, tokens, kinds, inner)
        if returns not in ("bool", "lambda"):
            continue
        nxt = tokens[k + 1]
        if nxt.text == "false" and tokens[k + 2].text == ";":
            add("return", nxt.start, "false", "true")
        elif nxt.text == "fail" and tokens[k + 2].text == "(" and (k + 2) in match:
            close = match[k + 2]
            if close + 1 < n and tokens[close + 1].text == ";":
                end = tokens[close].start + 1
                add("return", nxt.start, None, "true", end)


def literal_kind(t):
    if t.kind == "id":
        if t.text in ("true", "false"):
            return "bool"
        return None if t.text in TYPE_WORDS or t.text in NOT_CALLS else "id"
    if t.kind == "num":
        s = t.text.lower()
        if s.startswith("0x"):
            return "int"
        return "float" if ("." in s or "e" in s) else "int"
    if t.kind in ("str", "chr"):
        return t.kind
    return None


TYPE_NAMES = {"bool", "char", "int", "unsigned", "signed", "long", "short", "float", "double", "static", "const",
              "constexpr", "inline"}


def declared_types(tokens, skip):
    """Each name declared in the file ('Type name' before ',', ')', '=', ';',
    '{' or '['; a parameter, a local, a member) with the set of types it is
    declared with: 'const' and references left out, pointers kept."""
    types = {}
    for k, t in enumerate(tokens):
        if t.kind != "id" or t.text in NOT_CALLS or t.text in TYPE_WORDS or k + 1 >= len(tokens):
            continue
        if tokens[k + 1].text not in (",", ")", "=", ";", "{", "["):
            continue
        words, depth, j = [], 0, k - 1
        while j >= 0:
            u = tokens[j]
            if j in skip:
                depth += len(u.text) if u.text in (">", ">>") else -1
            elif depth == 0 and not (u.kind == "id" or u.text in ("::", "*", "&", "&&")):
                break
            if u.text not in ("const", "&", "&&", "constexpr", "static"):
                words.append(u.text)
            j -= 1
        if depth != 0 or not words or words[-1] in ("::", "*") or tokens[j + 1].kind != "id" and tokens[j + 1].text != "::":
            continue
        if j >= 0 and tokens[j].text not in ("(", ",", ";", "{", "}", ":") and tokens[j].kind != "op":
            continue
        if j >= 0 and tokens[j].text not in ("(", ",", ";", "{", "}", ":"):
            continue  # 'a * b,' or 'x = y;': an expression
        if any(w in NOT_CALLS and w not in TYPE_NAMES for w in words):
            continue
        types.setdefault(t.text, set()).add(" ".join(reversed(words)))
    return types


def swap_mutants(tokens, match, skip, text, add):
    types = declared_types(tokens, skip)
    for k, t in enumerate(tokens):
        if t.text != "(" or t.kind != "op" or k == 0 or k not in match:
            continue
        callee = tokens[k - 1]
        if callee.kind == "id":
            if callee.text in NOT_CALLS or callee.text in TYPE_WORDS or callee.text in COMMUTING:
                continue
        elif not (callee.text in (">", ">>") and (k - 1) in skip):
            continue  # not a call: a cast, a grouping, a declarator
        if callee.kind != "id":
            # f<T>(a, b): the name before the template's '<'
            depth, j = 0, k - 1
            while j > 0:
                if j in skip:
                    depth += len(tokens[j].text) if tokens[j].text in (">", ">>") else -1
                    if depth == 0:
                        break
                j -= 1
            if j > 0 and tokens[j - 1].text in COMMUTING:
                continue
        close = match[k]
        args, current, depth = [], [], 0
        for j in range(k + 1, close):
            u = tokens[j]
            if u.kind == "op" and u.text in ("(", "[", "{"):
                depth += 1
            elif u.kind == "op" and u.text in (")", "]", "}"):
                depth -= 1
            elif j in skip:
                depth += 1 if u.text == "<" else -len(u.text)
            if depth == 0 and u.text == ",":
                args.append(current)
                current = []
            else:
                current.append(u)
        args.append(current)
        for a, b in zip(args, args[1:]):
            if len(a) != 1 or len(b) != 1 or a[0].text == b[0].text:
                continue
            kind = literal_kind(a[0])
            if kind is None or kind != literal_kind(b[0]):
                continue
            if kind == "id":
                # Names of one declared type, in this file, and only one.
                ta, tb = types.get(a[0].text, set()), types.get(b[0].text, set())
                if len(ta) != 1 or ta != tb:
                    continue
            a_end, b_end = a[0].start + len(a[0].text), b[0].start + len(b[0].text)
            add("swap", a[0].start, text[a[0].start:b_end], b[0].text + text[a_end:b[0].start] + a[0].text)


def mutants_of(path, text, kinds=KINDS):
    tokens = tokenize(text)
    skip = template_brackets(tokens)
    lines = text.split("\n")
    out = []

    def add(kind, start, old, new, end=None):
        if old is None:
            old = text[start:end]
        line = text.count("\n", 0, start) + 1
        column = start - (text.rfind("\n", 0, start) + 1) + 1
        out.append(Mutant(path, line, column, start, old, new, lines[line - 1].strip(), kind))

    if "compare" in kinds:
        compare_mutants(tokens, skip, add)
    if {"call", "return", "swap"} & set(kinds):
        match = brackets(tokens)
        braces = scopes(tokens, match)
        inner = enclosing(tokens, match, braces)
        if "call" in kinds:
            call_mutants(tokens, match, braces, inner, text, add)
        if "return" in kinds:
            return_mutants(tokens, match, braces, inner, add)
        if "swap" in kinds:
            swap_mutants(tokens, match, skip, text, add)
    out.sort(key=lambda m: (m.start, KINDS.index(m.kind)))
    return out


def source_files(paths):
    files = []
    for p in paths:
        full = (ROOT / p).resolve()
        if full.is_dir():
            files += sorted(f for f in full.rglob("*") if f.is_file() and f.suffix in SUFFIXES)
        elif full.is_file():
            files.append(full)
        else:
            sys.exit(f"mutate.py: no file or folder {p}")
    seen, unique = set(), []
    for f in files:
        if f not in seen:
            seen.add(f)
            unique.append(f.relative_to(ROOT))
    return unique


# --- The self-test: which mutants each rule makes of a few lines. ---

# (kind, C++, the changes expected as 'old' -> 'new', in the order of the
# source). A row holds a rule: what it takes, and what it must leave alone.
SELF_TEST = [
    ("compare", "bool f(int a, int b) { return a < b && b >= 2; }",
     ["'<' -> '<='", "'&&' -> '||'", "'>=' -> '>'"]),
    ("compare", "int g(int n) { return n + 1 - -1; }  // a < b in a comment\n#include <vector>",
     ["'+' -> '-'"]),
    ("compare", 'std::vector<int> v; auto s = static_cast<size_t>(x) << 2; const char *t = "a < b";',
     []),
    ("call", "void f(std::FILE *out) { out_.flush(); write(out, 1); std::fclose(out); }",
     ["'out_.flush();' -> ';'", "'write(out, 1);' -> ';'", "'std::fclose(out);' -> ';'"]),
    ("call", "void f() { if (ok) log.line(\"x\"); else v[0].reset(); a.b().c(); }",
     ["'log.line(\"x\");' -> ';'", "'v[0].reset();' -> ';'", "'a.b().c();' -> ';'"]),
    # A result used, a declaration, an assignment, an assertion, a return:
    # no call statement.
    ("call", "void f() { int n = g(); Foo foo(1); x = h(2); assert(n); return k(); if (g()) {} }", []),
    # Declarations at namespace and class scope, and a braced initializer.
    ("call", "namespace { void g(); }\nstruct S { S(int a); void h(int b); };\nint t[] = {f(1)};", []),
    ("call", "void f(int k) { switch (k) { case 1: run(k); break; default: stop(); } int c = k ? a : b(k); }",
     ["'run(k);' -> ';'", "'stop();' -> ';'"]),
    ("call", "auto f = [&](int x) { use(x); };", ["'use(x);' -> ';'"]),
    ("return", "bool f(Error &e) { if (bad) return fail(e, ErrorCode::NotLec); return false; }",
     ["'fail(e, ErrorCode::NotLec)' -> 'true'", "'false' -> 'true'"]),
    ("return", "bool Doc::load(Error &error) { if (!open()) return false; return true; }", ["'false' -> 'true'"]),
    # Not a bool function: an int, a pointer; a failure used, not returned.
    ("return", "int f() { return false; }\nconst char *g(Error &e) { return fail(e, \"x\") ? \"a\" : 0; }", []),
    ("return", "auto ok = [](int x) { if (x < 0) return false; return x > 2; };", ["'false' -> 'true'"]),
    ("swap", "void f(int width, int height) { g(width, height); h(1, 2, \"a\", 'b'); }",
     ["'width, height' -> 'height, width'", "'1, 2' -> '2, 1'"]),
    # Of other declared types, or unknown; a literal beside a name; the
    # same name twice; calls that commute; no call at all.
    ("swap", "void f(int a, std::string b) { g(a, b); g(a, c); g(a, 1); g(a, a); "
             "n = std::min(a, a2); int t[] = {1, 2}; if (a) {} }\nint a2;", []),
    ("swap", "void f(const Error &x, Error &y) { g(x, y); }", ["'x, y' -> 'y, x'"]),
]


def self_test():
    failures = 0
    for n, (kind, code, expected) in enumerate(SELF_TEST, 1):
        got = [m.change() for m in mutants_of(Path("self-test.cpp"), code, [kind])]
        if got != expected:
            failures += 1
            print(f"self-test {n} ({kind}): {code!r}\n    expected {expected}\n    got      {got}")
    print(f"{len(SELF_TEST) - failures} passed, {failures} failed")
    return 1 if failures else 0


# --- What the unit tests link. ---

def link_lines(name):
    """The link line of a target of build-mutate (Unix Makefiles write it to
    CMakeFiles/NAME.dir/link.txt when the tree is configured), and that
    folder."""
    for link in BUILD.rglob(f"CMakeFiles/{name}.dir/link.txt"):
        return link.read_text(), link.parent
    return None, None


def object_source(obj, target_dir):
    # CMakeFiles/T.dir/src/core/error.cpp.o, relative to the target's
    # binary folder; '__' stands for '..' where a source lies above it.
    rel = Path(*[".." if part == "__" else part for part in Path(obj).relative_to(
        Path("CMakeFiles") / target_dir.name).parts])
    source_dir = ROOT / target_dir.parent.parent.relative_to(BUILD)
    return Path(os.path.normpath(source_dir / str(rel)[:-len(".o")]))


def linked_sources(programs):
    """The source files compiled into the programs (executables of
    build-mutate) and the static libraries they link."""
    sources, seen = set(), set()
    pending = list(programs)
    while pending:
        name = pending.pop()
        if name in seen:
            continue
        seen.add(name)
        text, target_dir = link_lines(name)
        if text is None:
            continue
        for word in text.split():
            if word.endswith(".o") and word.startswith("CMakeFiles/"):
                sources.add(object_source(word, target_dir))
            elif word.endswith(".a") and not word.startswith("/"):
                pending.append(Path(word).name[len("lib"):-len(".a")])
    return sources


INCLUDE_DIRS = ("src", "web/src")


def covered_files(files, programs):
    """Of files, those the native unit tests link: a .cpp compiled into a
    test or a program it runs, a header that one of those includes, directly
    or through another header. None when build-mutate is not configured."""
    if not (BUILD / "CMakeCache.txt").exists():
        return None
    compiled = {f for f in linked_sources(programs) if f.is_relative_to(ROOT)}
    reached, pending = set(compiled), list(compiled)
    while pending:
        f = pending.pop()
        try:
            text = f.read_text(errors="replace")
        except OSError:
            continue
        for line in text.splitlines():
            line = line.strip()
            if not line.startswith("#include \""):
                continue
            name = line.split('"')[1]
            for base in (f.parent, *(ROOT / d for d in INCLUDE_DIRS)):
                h = Path(os.path.normpath(base / name))
                if h.is_file():
                    if h not in reached:
                        reached.add(h)
                        pending.append(h)
                    break
    return [f for f in files if (ROOT / f) in reached]


def read_text(path):
    # surrogateescape: any byte survives the round trip to a mutant.
    return (ROOT / path).read_bytes().decode("utf-8", "surrogateescape")


def mutated(text, m):
    return (text[:m.start] + m.new + text[m.start + len(m.old):]).encode("utf-8", "surrogateescape")


# --- Building and testing. ---

# The unit test executables: one per tests/test_*.cpp and per
# tests/exporter/test_*.cpp, as their CMakeLists.txt build them. Left out:
# the e2e tests (an X display, minutes each), windows_compile (a syntax
# check for MinGW) and no_writable_globals (nm on the libraries: neither
# sees a flipped comparison).
def unit_tests():
    tests = []
    for folder in ("tests", "tests/exporter"):
        for source in sorted((ROOT / folder).glob("test_*.cpp")):
            tests.append((source.stem, BUILD / folder / source.stem))
    return tests


def build(targets, jobs, log):
    # In a session of its own, so that a stop ends the compilers too: a
    # compiler left running could write a mutant's object file after the
    # source is restored, newer than it, and make would keep that object.
    with open(log, "w") as out:
        p = subprocess.Popen(["cmake", "--build", "--preset", PRESET, "-j", str(jobs), "--target", *targets],
                             cwd=ROOT, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                             start_new_session=True)
    try:
        return p.wait() == 0
    except BaseException:
        kill_group(p)
        raise


def kill_group(process):
    # Each test runs in a session of its own; this ends it and what it started.
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    process.wait()


def failed_tests(output_path):
    names = []
    with open(output_path, errors="replace") as f:
        for line in f:
            if line.startswith("[  FAILED  ] "):
                name = line[len("[  FAILED  ] "):].split(" ")[0].strip()
                if name and not name[0].isdigit() and name not in names:
                    names.append(name)
    return names


def run_tests(tests, jobs, timeout, logs, times=None):
    """Runs the executables, `jobs` at a time, until one fails. Returns
    ('passed', None, []), ('failed', name, failed test names) or
    ('timeout', names, []). times, when given, gets each one's seconds."""
    pending = list(tests)
    running = []  # (name, Popen, output path, start)
    deadline = time.monotonic() + timeout
    try:
        while pending or running:
            while pending and len(running) < jobs:
                name, exe = pending.pop(0)
                output = Path(logs) / f"{name}.out"
                with open(output, "w") as out:
                    p = subprocess.Popen([str(exe)], cwd=exe.parent, stdout=out, stderr=subprocess.STDOUT,
                                         stdin=subprocess.DEVNULL, start_new_session=True)
                running.append((name, p, output, time.monotonic()))
            for entry in list(running):
                name, p, output, began = entry
                if p.poll() is None:
                    continue
                running.remove(entry)
                if times is not None:
                    times[name] = time.monotonic() - began
                if p.returncode != 0:
                    names = failed_tests(output)
                    if p.returncode < 0:
                        names.append(f"signal {-p.returncode}")
                    return "failed", name, names
            if time.monotonic() > deadline:
                return "timeout", [entry[0] for entry in running], []
            time.sleep(0.02)
        return "passed", None, []
    finally:
        for entry in running:
            kill_group(entry[1])


def git_status(paths):
    return subprocess.run(["git", "status", "--porcelain", "--", *map(str, paths)], cwd=ROOT,
                          capture_output=True, text=True, check=True).stdout


class Stop(Exception):
    pass


def on_signal(signum, _frame):
    raise Stop(f"signal {signum}")


def parse_only(values):
    wanted = set()
    for v in values or []:
        file, _, line = v.rpartition(":")
        if not file or not line.isdigit():
            sys.exit(f"mutate.py: --only takes FILE:LINE, not {v}")
        path = Path(os.path.normpath(file))
        wanted.add((path.relative_to(ROOT) if path.is_absolute() else path, int(line)))
    return wanted


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("paths", nargs="*", default=DEFAULT_PATHS, help="files or folders to mutate")
    parser.add_argument("--list", action="store_true", help="print the mutants and run nothing")
    parser.add_argument("--kinds", default=",".join(KINDS),
                        help="the kinds of fault, separated by commas (default: all, " + ",".join(KINDS) + ")")
    parser.add_argument("--self-test", action="store_true",
                        help="check the rules that choose the mutants on small pieces of C++, and run nothing")
    parser.add_argument("--limit", type=int, help="only the first N mutants")
    parser.add_argument("--only", action="append", metavar="FILE:LINE",
                        help="only the mutants of that line (repeatable)")
    parser.add_argument("--jobs", type=int, default=2, help="build jobs and test executables at once (2)")
    parser.add_argument("--timeout", type=float,
                        help="seconds of tests per mutant (default: 3 x the unmutated run, at least 30)")
    args = parser.parse_args()
    if args.self_test:
        return self_test()
    kinds = [k for k in args.kinds.split(",") if k]
    unknown = [k for k in kinds if k not in KINDS]
    if unknown or not kinds:
        parser.error(f"--kinds takes some of {','.join(KINDS)}, not {args.kinds}")

    files = source_files(args.paths)
    # Only what a native unit test links: a fault elsewhere (the page's
    # WebAssembly side, the Windows platform layer) no test here can see.
    # Configured anew when a CMakeLists.txt is newer than the tree's
    # makefiles: link lines of an older tree would miss a new source.
    made = BUILD / "Makefile"
    stale = not made.exists() or any(f.stat().st_mtime > made.stat().st_mtime
                                     for f in [ROOT / "CMakeLists.txt", *ROOT.glob("*/**/CMakeLists.txt")]
                                     if "build" not in f.relative_to(ROOT).parts[0])
    if stale:
        print(f"== Configuring build-mutate (preset {PRESET}) to learn what the unit tests link")
        if subprocess.run(["cmake", "--preset", PRESET], cwd=ROOT, stdout=subprocess.DEVNULL).returncode != 0:
            print("mutate.py: configuring build-mutate failed", file=sys.stderr)
            return 2
    covered = covered_files(files, [name for name, _ in unit_tests()] + ["vestrel-export"])
    not_covered = [f for f in files if f not in covered]
    files = covered
    texts = {f: read_text(f) for f in files}
    mutants = [m for f in files for m in mutants_of(f, texts[f], kinds)]
    only = parse_only(args.only)
    if only:
        mutants = [m for m in mutants if (m.path, m.line) in only]
    if args.limit is not None:
        mutants = mutants[:args.limit]

    if not_covered:
        print("not covered (no unit test links them; not mutated): " + " ".join(map(str, not_covered)))
    if args.list:
        for m in mutants:
            print(f"{m.where()}: {m.kind:7} {m.change():14}  {m.source_line}")
        print(f"{len(mutants)} mutants")
        return 0
    if not mutants:
        print("no mutants")
        return 0

    mutated_files = sorted({m.path for m in mutants})
    dirty = git_status(mutated_files)
    if dirty:
        print("mutate.py: these files differ from git; commit or stash them first, so that git can show them "
              "restored at the end:\n" + dirty, file=sys.stderr)
        return 2
    tree_before = git_status(["."])

    tests = unit_tests()
    targets = [name for name, _ in tests]
    logs = tempfile.mkdtemp(prefix="mutate-")
    build_log = os.path.join(logs, "build.log")
    # Ctrl-C as KeyboardInterrupt even when the shell started this with
    # SIGINT ignored (a background job); SIGTERM and SIGHUP stop it too.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGHUP, on_signal)

    print(f"== Baseline: building {len(targets)} unit test executables (preset {PRESET}) and running them")
    started = time.monotonic()
    if not build(targets, args.jobs, build_log):
        print(f"mutate.py: the unmutated build fails; see {build_log}", file=sys.stderr)
        return 2
    built = time.monotonic()
    times = {}
    outcome, name, _ = run_tests(tests, args.jobs, 3600, logs, times)
    baseline = time.monotonic() - built
    if outcome != "passed":
        print(f"mutate.py: the unmutated tests fail ({name}); see {logs}", file=sys.stderr)
        return 2
    tests.sort(key=lambda t: times[t[0]])  # the quickest first: most mutants are caught by the first that fails
    timeout = args.timeout or max(30.0, 3 * baseline)
    print(f"   built in {built - started:.0f} s, tests pass in {baseline:.1f} s; "
          f"{timeout:.0f} s of tests a mutant at most")

    results = []  # (mutant, outcome, detail, seconds)
    first_by_file = {}  # the executable that caught the last mutant of a file runs first for the next
    interrupted = None
    try:
        for n, m in enumerate(mutants, 1):
            print(f"[{n}/{len(mutants)}] {m.where()}: {m.kind} {m.change()} ", end="", flush=True)
            t0 = time.monotonic()
            original = (ROOT / m.path).read_bytes()
            try:
                (ROOT / m.path).write_bytes(mutated(texts[m.path], m))
                # The executable likeliest to catch it (the one that caught
                # the file's last mutant, else the one named after the
                # file) is built and run alone first: most mutants end
                # there, without relinking every other executable.
                first = first_by_file.get(m.path) or f"test_{m.path.stem}"
                first = next((t for t in tests if t[0] == first), None)
                outcome, name, names = "passed", None, []
                if first is not None:
                    if not build([first[0]], args.jobs, build_log):
                        outcome = "no build"
                    else:
                        outcome, name, names = run_tests([first], args.jobs, timeout, logs)
                if outcome == "passed":
                    if not build(targets, args.jobs, build_log):
                        outcome = "no build"
                    else:
                        rest = [t for t in tests if t != first]
                        outcome, name, names = run_tests(rest, args.jobs, timeout, logs)
                if outcome == "no build":
                    detail = ""
                else:
                    if outcome == "failed":
                        first_by_file[m.path] = name
                        detail = name + (": " + ", ".join(names[:3]) if names else "")
                    elif outcome == "timeout":
                        detail = "still running after the time limit: " + ", ".join(name)
                    else:
                        detail = ""
            finally:
                (ROOT / m.path).write_bytes(original)
            seconds = time.monotonic() - t0
            label = {"failed": "caught", "timeout": "caught", "passed": "SURVIVED", "no build": "did not build"}
            print(f"{label[outcome]} {('(' + detail + ') ') if detail else ''}{seconds:.0f} s", flush=True)
            results.append((m, outcome, detail, seconds))
    except (KeyboardInterrupt, Stop) as e:
        interrupted = str(e) or "Ctrl-C"
        print(f"\n== Stopped ({interrupted}); the file is restored, and the next build of build-mutate "
              "compiles it again")

    # The mutated files byte for byte as read, and as git has them.
    originals = {f: texts[f].encode("utf-8", "surrogateescape") for f in mutated_files}
    restored = all((ROOT / f).read_bytes() == originals[f] for f in mutated_files) and not git_status(mutated_files)
    if git_status(["."]) != tree_before:
        # This run writes no other file: someone else did, meanwhile.
        print("mutate.py: note: files other than the mutated ones changed during the run:\n" + git_status(["."]))
    if not interrupted:
        print("== Rebuilding with the unmutated sources")
        if not build(targets, args.jobs, build_log):
            print(f"mutate.py: the rebuild failed; see {build_log}", file=sys.stderr)

    survivors = [r for r in results if r[1] == "passed"]
    stillborn = [r for r in results if r[1] == "no build"]
    counted = [r for r in results if r[1] != "no build"]
    if survivors:
        print("\n== Surviving mutants: faults no unit test notices")
        for m, _, _, _ in survivors:
            print(f"{m.where()}: {m.kind} {m.change()}\n    {m.source_line}")
    if stillborn:
        print(f"\n{len(stillborn)} mutants did not build (not counted):")
        for m, _, _, _ in stillborn:
            print(f"  {m.where()}: {m.kind} {m.change()}")
    total = sum(r[3] for r in results)
    print(f"\ncaught {len(counted) - len(survivors)} of {len(counted)}"
          f"{' (of ' + str(len(mutants)) + ' listed; stopped early)' if interrupted else ''}"
          f" in {total:.0f} s, {total / max(len(results), 1):.1f} s a mutant")
    if not restored:
        print("mutate.py: a mutated file is not as committed:\n" + git_status(mutated_files), file=sys.stderr)
        return 3
    print("git: the mutated files are as committed")
    if interrupted:
        return 130
    return 1 if survivors else 0


if __name__ == "__main__":
    sys.exit(main())
