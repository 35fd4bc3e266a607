"""The walk over gdx's sources that the key and help-id lists share: the source files of the
scanned folders (tests, fuzz targets and benchmarks left out), in a fixed order, and the string
literals in them with what the code writes after each."""
import os
import re


class Fault(Exception):
    pass


def read(root, rel):
    with open(os.path.join(root, rel), encoding="utf-8") as f:
        return f.read()


def need(found, what):
    if not found:
        raise Fault("cannot read " + what)
    return found


def sources(root, scanned):
    for top in scanned:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(d for d in dirs if d not in ("tests", "fuzz", "bench"))
            for name in sorted(files):
                if name.endswith((".cpp", ".h")):
                    yield os.path.relpath(os.path.join(folder, name), root)


def literals(root, scanned, pattern):
    """(rel, src, match, after) for each match of pattern: after is where the code goes on
    behind the literal, past the parenthesis of a std::string("...") around it."""
    for rel in sources(root, scanned):
        src = read(root, rel)
        for m in pattern.finditer(src):
            after = m.end()
            if src[max(0, m.start() - 12):m.start()] == "std::string(":
                while src.startswith(")", after):
                    after += 1
            yield rel, src, m, after
