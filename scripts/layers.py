#!/usr/bin/env python3
"""The layers of the tree point one way: each source file includes only from its own layer and
the layers its row lets it reach. gdx's layers follow the table of its design; the model and
the core (outside core/ui) hold no widgets; only the model reaches the communication client;
the in-process client shares with the servers only their common library and interfaces; the
widget and platform layers never reach into gdx. Above the model, no code calls the
client's objects (SMDevice(), SMApp()) itself.

    layers.py check ROOT [QT_WIDGETS_INCLUDE_DIR]

prints one line per include that breaks a row and exits 1 when there is one. With the Qt
Widgets include folder given, a widget header is known by its name in that folder."""
import os
import re
import sys

GDX_BELOW_SHELL = ["gdx/pages", "gdx/echo", "gdx/reports", "gdx/comm", "gdx/binding",
                   "gdx/model", "gdx/core/ui", "gdx/core"]

# Highest first. `reaches`: the gdx layers below it that it may include; `widgets`: whether it
# may include a Qt Widgets header or a widget of controls/; `client`: the folders of the
# communication client and of what it shares with the servers that it may include.
LAYERS = [
    dict(path="gdx/shell", reaches=GDX_BELOW_SHELL, widgets=True, client=[]),
    dict(path="gdx/pages", reaches=GDX_BELOW_SHELL[1:], widgets=True, client=[]),
    dict(path="gdx/echo", reaches=GDX_BELOW_SHELL[2:], widgets=True, client=[]),
    dict(path="gdx/reports", reaches=GDX_BELOW_SHELL[3:], widgets=True, client=[]),
    dict(path="gdx/comm", reaches=GDX_BELOW_SHELL[4:], widgets=True, client=[]),
    dict(path="gdx/binding", reaches=GDX_BELOW_SHELL[5:], widgets=True, client=[]),
    dict(path="gdx/model", reaches=["gdx/core"], widgets=False,
         client=["linkhub", "servers/common"]),
    dict(path="gdx/core/ui", reaches=["gdx/core"], widgets=True, client=[]),
    dict(path="gdx/core", reaches=[], widgets=False, client=[]),
    dict(path="linkhub", reaches=[], widgets=False, client=["servers/common", "servers/kvrapi"]),
    dict(path="controls", reaches=[], widgets=True, client=[]),
    dict(path="platform", reaches=[], widgets=True, client=[]),
]
CLIENT = ["linkhub", "servers"]
# A test may drive the whole program through its main window, and talk to the simulated devices
# and the client to see what a device sees.
TEST_REACHES = ["gdx/shell"]
TEST_FOLDERS = ("tests", "fuzz", "bench")

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^">]+)[">]', re.M)
# The model's handles on the client's own objects: only the model calls them.
CLIENT_HANDLE = re.compile(r'\bSM(Device|App)\s*\(\s*\)')


def layer_of(rel):
    best = None
    for row in LAYERS:
        if rel.startswith(row["path"] + "/") and (not best or len(row["path"]) > len(best["path"])):
            best = row
    return best


def is_test(rel):
    return any(part in TEST_FOLDERS for part in rel.split("/")[:-1])


def widget_headers(folder):
    if not folder or not os.path.isdir(folder):
        return set()
    return {name for name in os.listdir(folder) if name.startswith("Q") and "." not in name}


def faults(root, widgets=frozenset()):
    found = []
    for row in LAYERS:
        top = os.path.join(root, row["path"])
        for folder, dirs, files in os.walk(top):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                if layer_of(rel) is not row:
                    continue  # a deeper row's own file
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                found += file_faults(rel, row, text, widgets)
    return found


def file_faults(rel, row, text, widgets):
    test = is_test(rel)
    out = []
    for m in INCLUDE.finditer(text):
        quote, target = m.group(1), m.group(2)
        line = text.count("\n", 0, m.start()) + 1
        where = f"{rel}:{line}: {row['path']} "
        if quote == "<":
            base = target.split("/")[-1]
            if not row["widgets"] and (target.startswith("QtWidgets/") or base in widgets):
                out.append(where + f"holds no widgets but includes <{target}>")
            continue
        if target.startswith("gdx/"):
            into = layer_of(target)
            if into is None or into is row:
                continue
            allowed = row["reaches"] + (TEST_REACHES if test else [])
            if into["path"] not in allowed:
                out.append(where + f"includes {target} of {into['path']}")
            continue
        top = target.split("/")[0]
        if top == "controls" and not row["widgets"]:
            out.append(where + f"holds no widgets but includes {target}")
        elif (top in CLIENT and not test and not target.startswith(row["path"] + "/") and
              not any(target.startswith(c + "/") for c in row["client"])):
            out.append(where + f"reaches {target} past the layer below")
    if not test and row["path"].startswith("gdx/") and "linkhub" not in row["client"]:
        for m in CLIENT_HANDLE.finditer(text):
            line = text.count("\n", 0, m.start()) + 1
            out.append(f"{rel}:{line}: {row['path']} calls {m.group(0)} past the model")
    return out


def main(argv):
    if len(argv) < 3 or argv[1] != "check":
        print("usage: layers.py check ROOT [QT_WIDGETS_INCLUDE_DIR]", file=sys.stderr)
        return 2
    found = faults(argv[2], widget_headers(argv[3] if len(argv) > 3 else None))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
