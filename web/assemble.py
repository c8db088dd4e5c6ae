#!/usr/bin/env python3
"""Writes the web page as one file: the template with its style sheet and
its scripts inline, under a Content-Security-Policy that allows exactly
them.

    assemble.py --template T --style S --script A [--script B ...]
                --part P [--part Q ...] [--licence NAME=FILE ...] --out vestrel.html

The scripts run in one <script> element, in the order given, then the
page's own parts (--part), in the order given: each part runs as a
function of V, the namespace they share, inside one closure, so that
nothing of the page's is global (a part returns at once where it has
nothing to do, as the parts for the page alone do in the page's workers,
which run the same script: V.inWorker). Inline code
runs under the policy only by its SHA-256 hash, so the policy names the hash
of the style sheet and of the script as written into the page; it forbids
every connection (connect-src 'none'), every other script, style, frame or
object, and allows images only from data: and blob: URLs, which the page
makes itself, and workers only from blob: URLs (the worker of "Save all",
made of the page's own script). 'wasm-unsafe-eval' lets the page compile its WebAssembly.
Each --licence adds a library that the page holds, with its licence text,
to the page's About section (a <details> element), in the order given.
"""
import argparse
import base64
import hashlib
import html
import re
import sys


def digest(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode("utf-8")).digest()).decode("ascii") + "'"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--template", required=True)
    parser.add_argument("--style", required=True)
    parser.add_argument("--script", action="append", required=True)
    parser.add_argument("--part", action="append", required=True)
    parser.add_argument("--licence", action="append", default=[], metavar="NAME=FILE")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    def read(path):
        with open(path, encoding="utf-8") as f:
            return f.read()

    template = read(args.template)
    style = read(args.style)
    parts = "".join(f"(function (V) {{\n{read(path)}}})(V);\n" for path in args.part)
    page = ('(function () {\n"use strict";\nconst V = { inWorker: typeof document === "undefined" };\n'
            f"{parts}}})();\n")
    script = "\n;\n".join([read(path) for path in args.script] + [page])
    # Inline text ends at the first "</script" or "</style" (in any case);
    # "<!--" in a script changes how the browser looks for its end.
    for name, text, end in (("the script", script, "</script"), ("the style sheet", style, "</style")):
        if end in text.lower() or "<!--" in text:
            sys.exit(f"assemble.py: {name} holds {end!r} or '<!--' and cannot be inline")

    policy = "; ".join([
        "default-src 'none'",
        f"script-src {digest(script)} 'wasm-unsafe-eval'",
        f"style-src {digest(style)}",
        "img-src data: blob:",
        "connect-src 'none'",
        "worker-src blob:",
        "base-uri 'none'",
        "form-action 'none'",
    ])
    about = ['<details class="about" id="about">',
             "<summary>About: the libraries in this page and their licences</summary>",
             "<p>This page holds, compiled in or inline, the following libraries, each under its licence.</p>"]
    for entry in args.licence:
        name, _, path = entry.partition("=")
        if not name or not path:
            sys.exit(f"assemble.py: --licence {entry!r} is not NAME=FILE")
        about += [f'<section class="licence" data-library="{html.escape(name)}">',
                  f"<h3>{html.escape(name)}</h3>", f"<pre>{html.escape(read(path).strip())}</pre>", "</section>"]
    about.append("</details>")

    fields = {"POLICY": policy, "STYLE": style, "SCRIPT": script, "ABOUT": "\n".join(about)}
    for name in fields:
        if template.count(f"{{{{{name}}}}}") != 1:
            sys.exit(f"assemble.py: the template must hold {{{{{name}}}}} once")
    # One pass, so that nothing inserted is read as a field again.
    page = re.sub(r"\{\{(POLICY|STYLE|SCRIPT|ABOUT)\}\}", lambda m: fields[m.group(1)], template)
    with open(args.out, "w", encoding="utf-8") as f:
        f.write(page)


if __name__ == "__main__":
    main()
