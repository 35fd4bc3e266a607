#!/usr/bin/env python3
"""Every screen id whose context help gdx can ask for, read from the sources.

    helpids.py list  SOURCE_ROOT              the ids, one a line, sorted
    helpids.py check SOURCE_ROOT HELP_FOLDER  fails naming every id without a row in
                                              HELP_FOLDER/Lookup.txt and every row whose
                                              topic file is missing

An id is a string literal that starts with "ScreenID_". A literal that the code appends to is
resolved here: the names of constants, the form names of the file and the tab numbers of the
form the code takes them from. A part of an id that no rule knows is an error, so a new way of
making ids cannot slip past the check.
"""
import os
import re
import sys

# The shared walk is imported without leaving compiled files in the source tree.
sys.dont_write_bytecode = True
import sourcewalk  # noqa: E402
from sourcewalk import Fault, need, read  # noqa: E402

SCANNED = ["gdx"]
LITERAL = re.compile(r'"(ScreenID_[^"\\]*)"')


def sources(root):
    return sourcewalk.sources(root, SCANNED)


def constant(src, name, where):
    m = need(re.search(r"\b%s\s*=\s*\"([^\"]+)\"" % re.escape(name), src),
             "the value of %s (%s)" % (name, where))
    return m.group(1)


def form_names(root, rel, src):
    # A dialog's name is the first argument of its base's constructor or set by the form.
    names = re.findall(r'\bFormDialog\("(\w+)"', src)
    names += re.findall(r'setObjectName\(\w+ \? "(\w+)" : "(\w+)"\)', src)
    if rel.endswith("treedialog.cpp"):
        for other in sources(root):
            names += re.findall(r'\bTreeDialog\("(\w+)"', read(root, other))
    flat = []
    for n in names:
        flat += list(n) if isinstance(n, tuple) else [n]
    return need(sorted(set(flat)), "the form names of " + rel)


def device_page_frames(root):
    # DevicePage frames: {name, caption, tab stem, tab count, ...}; tabs are numbered from 1.
    out = []
    for rel in sources(root):
        src = read(root, rel)
        for name, count in re.findall(
                r'DevicePage\(\s*(?:Frame)?\{\s*("?\w+"?),\s*"\w+",\s*"\w+",\s*(\d+),', src):
            out.append((name.strip('"') if name.startswith('"') else constant(src, name, rel),
                        int(count)))
    return need(out, "the device pages' frames")


# Tab counts of the forms that add the current tab's number to their id: a loop over the tabs'
# texts, a loop adding one tab per frame name, or one addTab call a tab.
def tab_count(rel, src, widget):
    w = re.escape(widget)
    m = re.search(r"i < (\d+); \+\+i\)\s*%s->setTabText" % w, src)
    if m:
        return int(m.group(1))
    m = re.search(r"const char\* frames\[\] = \{([^}]*)\};\s*for \(const char\* f : frames\)"
                  r"[^}]*%s->addTab" % w, src)
    if m:
        return len(re.findall(r'"\w+"', m.group(1)))
    calls = re.findall(r"%s->addTab\(" % w, src)
    if len(calls) > 1:
        return len(calls)
    raise Fault("cannot read the tab count of %s in %s" % (widget, rel))


TAB_NUMBER = re.compile(
    r"^\s*\+\s*(?:std::to_string|QString::number)\((?:(\w+)->currentIndex|CurrentTab)\(\) \+ 1\)")
NAME_PART = re.compile(r"^\s*\+\s*(?:std::string\(([\w.]+)\)|S\((\w+(?:->objectName\(\))?)\)|"
                       r"(\w+)(?![\w:(.])|(objectName\(\)(?:\.toStdString\(\))?))")
SUFFIX = re.compile(r'^\s*\+\s*"(\w+)"')


def resolve(root, rel, src, stem, rest):
    """The ids of one literal "stem" followed by the code text rest."""
    bases = [stem]
    where = "%s: %s" % (rel, stem)
    if stem.endswith("_") or rest.lstrip().startswith("+"):
        pass
    else:
        return bases
    while True:
        if TAB_NUMBER.match(rest):
            m = TAB_NUMBER.match(rest)
            if rel.endswith("devicepage.cpp"):
                raise Fault(where + ": tab number without a page name")
            n = tab_count(rel, src, m.group(1))
            bases = [b + str(i) for b in bases for i in range(1, n + 1)]
        elif SUFFIX.match(rest):
            m = SUFFIX.match(rest)
            bases = [b + m.group(1) for b in bases]
        elif NAME_PART.match(rest):
            m = NAME_PART.match(rest)
            token = next(g for g in m.groups() if g)
            if token == "m_frame.name":
                tab = TAB_NUMBER.match(rest[m.end():])
                if not tab:
                    raise Fault(where + ": a page name without its tab number")
                rest = rest[m.end() + tab.end():]
                bases = [b + name + str(i) for b in bases
                         for name, count in device_page_frames(root) for i in range(1, count + 1)]
                continue
            if "objectName" in token or token == "formName":
                names = form_names(root, rel, src)
            else:
                names = [constant(src, token, where)]
            bases = [b + n for b in bases for n in names]
        else:
            break
        rest = rest[m.end():]
    if bases == [stem]:
        raise Fault("%s: cannot tell what follows %s" % (rel, stem))
    return bases


def ids(root):
    found = {}
    for rel, src, m, start in sourcewalk.literals(root, SCANNED, LITERAL):
        # Lookups ignore case: one row serves ids that differ only in case.
        for i in resolve(root, rel, src, m.group(1), src[start:start + 200]):
            found.setdefault(i.lower(), i)
    return sorted(found.values())


def lookup(folder):
    rows = {}
    with open(os.path.join(folder, "Lookup.txt"), encoding="utf-8") as f:
        lines = f.read().splitlines()[1:]
    for n, line in enumerate(lines, 2):
        if not line.strip():
            continue
        fields = line.split("\t")
        if len(fields) < 5:
            raise Fault("Lookup.txt:%d: fewer than five fields" % n)
        rows.setdefault(fields[0].lower(), []).append((n, fields[3], fields[4]))
    return rows


def main(argv):
    try:
        if len(argv) == 3 and argv[1] == "list":
            sys.stdout.write("".join(i + "\n" for i in ids(argv[2])))
            return 0
        if len(argv) == 4 and argv[1] == "check":
            rows = lookup(argv[3])
            faults = []
            for i in ids(argv[2]):
                if i.lower() not in rows:
                    faults.append("%s has no row in Lookup.txt" % i)
            for key, found in sorted(rows.items()):
                for n, helpfile, topic in found:
                    path = os.path.join(argv[3], helpfile, topic.strip() + ".html")
                    if not os.path.isfile(path):
                        faults.append("Lookup.txt:%d: %s has no topic %s" % (n, key, path))
            for f in faults:
                print(f)
            return 1 if faults else 0
    except Fault as e:
        print("helpids: " + str(e))
        return 1
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
