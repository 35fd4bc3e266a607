#!/usr/bin/env python3
"""One name for one thing: checks the shipped texts against data/Glossary.txt. Every text of
the language files in data/ (their quoted texts), the help lookup's notes and the string
literals of the tools' sources (tests and fuzz targets left out) is searched for each term's
forbidden variants; a hit inside a kept phrase (a text whose wording is given), or in a text
that equals a kept "=text", is no fault.

Each tool keeps the texts it shows in one file, its texts.h: a literal that a tool's code hands
straight to a caption, a message box or a status line is a fault as well.

    glossary.py check SOURCE_ROOT    prints each variant and each scattered text found; exit 1
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sourcewalk import Fault, literals, read  # noqa: E402

GLOSSARY = "data/Glossary.txt"
TEXT_LINE = re.compile(r'^string\s+\d+\s+\S+\s+"(.*)"\s*$')
LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')


def load(root):
    """(terms, kept): terms are (term, form, [compiled variants]); kept are phrases."""
    terms, kept = [], []
    for n, line in enumerate(read(root, GLOSSARY).splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        cols = [c.strip() for c in line.split("\t") if c.strip()]
        if cols[0] == "keep" and len(cols) >= 2:
            kept.append(cols[1])
        elif len(cols) >= 3:
            variants = [re.compile(r"(?<![\w-])(?:%s)(?![\w-])" % v, re.IGNORECASE)
                        for v in cols[2:]]
            terms.append((cols[0], cols[1], variants))
        else:
            raise Fault("%s:%d: a term needs its form and at least one variant" % (GLOSSARY, n))
    return terms, kept


def texts(root):
    """(where, text) for every shipped text."""
    data = os.path.join(root, "data")
    for name in sorted(os.listdir(data)):
        if name.endswith(".txt") and name != os.path.basename(GLOSSARY):
            for n, line in enumerate(read(root, "data/" + name).splitlines(), 1):
                m = TEXT_LINE.match(line)
                if m:
                    yield "data/%s:%d" % (name, n), m.group(1)
    lookup = "data/Help/Lookup.txt"
    if os.path.exists(os.path.join(root, lookup)):
        for n, line in enumerate(read(root, lookup).splitlines()[1:], 2):
            cols = line.split("\t")
            if len(cols) > 1:
                yield "%s:%d" % (lookup, n), cols[1]
    if os.path.isdir(os.path.join(root, "tools")):
        for rel, src, m, _ in literals(root, ["tools"], LITERAL):
            yield "%s:%d" % (rel, src.count("\n", 0, m.start()) + 1), m.group(1)


# A literal handed straight to what shows it: a caption, a menu, a box, a status line (after at
# most three plain arguments: the owner, a title call, a number).
SHOWN = re.compile(
    r"\b(?:setText|setWindowTitle|setToolTip|setTitle|setPlaceholderText|addMenu|addAction|"
    r"AddStatus|MessageBox|AskYesNo|InputBox|PlayAgainBox|setApplicationName|"
    r"setApplicationDisplayName|QPushButton|QLabel|QCheckBox|QRadioButton|QGroupBox|"
    r"QMessageBox::\w+)\s*\(\s*(?:[^,;\"()]*(?:\(\))?[^,;\"()]*,\s*){0,3}"
    r"(?:QStringLiteral\(|QString\(|std::string\()?\"((?:[^\"\\\n]|\\.)*)\"")


def scattered(root):
    """Texts a tool shows from its code instead of its texts.h."""
    out = []
    if not os.path.isdir(os.path.join(root, "tools")):
        return out
    for rel, src, m, _ in literals(root, ["tools"], SHOWN):
        if os.path.basename(rel) != "texts.h" and re.search(r"[A-Za-z]{2}", m.group(1)):
            out.append("%s:%d: \"%s\" is shown from the code: keep it in the tool's texts.h" %
                       (rel, src.count("\n", 0, m.start()) + 1, m.group(1)))
    return out


def faults(root):
    terms, kept = load(root)
    out = []
    for where, text in texts(root):
        # "=text": the whole text is given; otherwise the phrase is, wherever it stands.
        masked = [(0, len(text)) for phrase in kept if phrase.startswith("=") and
                  text == phrase[1:]]
        masked += [(k.start(), k.end()) for phrase in kept if not phrase.startswith("=")
                   for k in re.finditer(re.escape(phrase), text)]
        for term, form, variants in terms:
            for v in variants:
                for hit in v.finditer(text):
                    if any(a <= hit.start() and hit.end() <= b for a, b in masked):
                        continue
                    out.append("%s: \"%s\" for %s: write \"%s\"" % (where, hit.group(0), term, form))
    return out


def main(argv):
    if len(argv) != 3 or argv[1] != "check":
        print(__doc__)
        return 2
    try:
        found = faults(argv[2]) + scattered(argv[2])
    except Fault as e:
        print(e)
        return 1
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
