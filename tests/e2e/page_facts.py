#!/usr/bin/python3
"""The web page's sources state none of the core's rules themselves.

    page_facts.py PAGE_DIR

The page gets the settings' ranges and defaults, the files' names, the
frame delay and what a LEC file starts with from the module
(web/src/page_facts.cpp), so that a rule changed in the core changes on
the page too. A copy typed into the page would go on stating the old rule
unnoticed; this looks for such copies in every file of PAGE_DIR
(web/page: the script's parts, vestrel.html, style.css) and names each line that holds
one. Each rule below is a precise shape of one fact (a comparison against
a bound, a name template, the mask's value), not any number, and carries a
line of the page as it was before the facts came from the module, which
the rule must find: a rule that no longer finds its own example fails the
check instead of passing on every page.
"""
import re
import sys
from pathlib import Path

# A comparison: <, <=, > or >=, not a shift (<<) or an arrow (=>).
CMP = r"(?<![<>=])[<>]=?(?![<>])"

# (the fact, the shape of a copy of it, a copy as the page once had it)
RULES = [
    ("the frame rate's range or default (vw_facts, vw_frame_rate)",
     r"\bfps\w*\s*" + CMP + r"\s*\d|\d\s*" + CMP + r"\s*fps\b|\bfps\.value\s*=\s*[\"'`]?\d",
     "    return fps >= 1 && fps <= 50 ? fps : 10;"),
    ("the frame-rate field's range or first value (set from vw_facts)",
     r"<input\b(?=[^>]*\bid=\"fps\")[^>]*\b(?:min|max|value)=",
     '<label>Frame rate <input id="fps" type="number" min="1" max="50" step="1" value="10"> fps</label>'),
    ("the frame delay (vw_frame_delay_ms)",
     r"/\s*(?:fps\b|framesPerSecond\(\))",
     "  const frameDelayMs = (fps) => Math.floor((100 + Math.floor(fps / 2)) / fps) * 10;"),
    ("the mask of LEC files (vw_lec_head)",
     r"(?i)\b0xa7\b|(?<![\w.])167\b",
     "      if (declared > file.size) return \"cut short\"; // XORed with 0xA7"),
    ("the first tag of a LEC file (vw_lec_head)",
     r"LECF|(?i:0x4c,\s*0x45,\s*0x43,\s*0x46)",
     "    if (head.length >= 8 && starts(...[0x4c, 0x45, 0x43, 0x46].map((b) => b ^ k))) {"),
    ("the loader's failures that mean a file cut short (vw_lec_head)",
     r"\b(?:NotLec|BadLoff|BadLflf|BadRoom)\b",
     '      if (declared > file.size && ["BadLoff", "BadLflf", "BadRoom"].includes(code)) return "cut short";'),
    ("an image file's name (vw_image_name)",
     r"_[ti]\$\{|[\"'`]_[ti][\"'`]",
     "    const slotName = `c${c}_t${t}_i${i}.png`;"),
    ("the LEC file's ending, cut from the folder's name (vw_folder_name)",
     r"(?i)\\\.lec\b|[\"'`]\.lec[\"'`]",
     '  const fileStem = () => state.name.replace(/(.)\\.lec$/i, "$1");'),
    ("the range of the transparent colour-map entry (vw_facts)",
     r"(?:" + CMP + r"|length:)\s*3[12]\b",
     "      ...Array.from({ length: 32 }, (_, k) => new Option(String(k), String(k))));"),
    ("the default transparent colour-map entry (vw_facts)",
     r"\bcolour\s+\d+,\s*as in vestrel-export",
     "<p>with the transparent colour set on the page (at first colour 0, as in vestrel-export; a click...</p>"),
    ("the number of a costume's tables (vw_facts)",
     r"\b16\s+(?:tables|lists)\b|(?:" + CMP + r"|length:)\s*1[56]\b",
     "<dt>table</dt><dd>one of a costume's 16 lists of images, played in turn as an animation</dd>"),
    ("the colour counts of a costume (vw_facts)",
     r"\b16\s+or\s+32\b",
     '<div><dt title="The number of the costume\'s colours: 16 or 32">colours</dt><dd id="d-colors"></dd></div>'),
    ("the core's messages of a file with nothing to show (vw_facts)",
     r"The file has no costume",
     '  ui.costumeError.textContent = state.costumes.length ? "The file has no costume with images" : "The file has no costumes";'),
    ("the width of a narrow window, which style.css alone states (--stacked)",
     r"matchMedia\(\s*[\"'`]\(\s*(?:max|min)-width",
     '    if (matchMedia("(max-width: 760px)").matches) ui.viewerSection.scrollIntoView({ block: "start" });'),
]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    rules = [(fact, re.compile(shape), example) for fact, shape, example in RULES]
    dead = [fact for fact, shape, example in rules if not shape.search(example)]
    if dead:
        sys.exit("page_facts.py: these rules no longer find their own example: " + "; ".join(dead))
    sources = sorted(p for p in Path(sys.argv[1]).iterdir() if p.suffix in (".js", ".html", ".css"))
    if not sources:
        sys.exit(f"page_facts.py: no page sources in {sys.argv[1]}")
    found = []
    for path in sources:
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            for fact, shape, _ in rules:
                if shape.search(line):
                    found.append(f"{path.name}:{number}: {fact} typed into the page: {line.strip()}")
    if found:
        print("The page states facts that the module gives it:", *found, sep="\n")
        return 1
    print(f"{', '.join(p.name for p in sources)}: no fact of the core typed in ({len(rules)} rules)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
