#!/usr/bin/env python3
"""Writes a name for every register of the shipped device descriptions that data/Registers.txt
does not name yet, appended at its end: the identifier's words in sentence case, with the
abbreviations the descriptions use written out. Names already there are kept as they are.
Likewise for the enumeration and bit entries whose identifiers hold such an abbreviation, into
data/Entries.txt (the others read well in the form gdx gives an entry without a text).

    register-names.py [SOURCE_ROOT]
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import importlib.util  # noqa: E402

_spec = importlib.util.spec_from_file_location(
    "langkeys", os.path.join(os.path.dirname(os.path.abspath(__file__)), "langkeys.py"))
langkeys = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(langkeys)

# Abbreviations of the identifiers and what a user reads for them.
WORDS = {
    "ampl": "amplitude", "dist": "distance", "thresh": "threshold", "meas": "measurement",
    "offs": "offset", "vol": "volume", "temp": "temperature", "cfg": "configuration",
    "config": "configuration", "ctrl": "control", "info": "information", "sw": "software",
    "hw": "hardware", "ver": "version", "num": "number", "no": "number", "addr": "address",
    "calc": "calculation", "dc": "DC", "atc": "ATC", "atp": "ATP", "pep": "PEP", "hls": "HLS",
    "tcl": "TCL", "hart": "HART", "lcd": "LCD", "aout": "analog output", "ao": "analog output",
    "pv": "PV", "sv": "SV", "tv": "TV", "qv": "QV", "fea": "false echo area", "max": "maximum",
    "min": "minimum", "lim": "limit", "pres": "presentation", "dielec": "dielectric",
    "env": "environment", "fid": "fiducial", "elim": "elimination", "id": "ID", "ff": "FF",
    "thresh": "threshold", "dont": "do not", "auto": "automatic",
    "mv": "mV", "ma": "mA", "ch": "channel", "hi": "high", "lo": "low", "avg": "average", "lrv": "LRV", "urv": "URV", "swp": "sweep", "qs": "quick start",
}


def words(identifier):
    # "Sip-TankHeight" -> Tank height; "Vol-StrapTable.Volume_5" -> Strap table volume 6.
    body = identifier.split("-", 1)[1] if "-" in identifier[:-1] else identifier
    parts = []
    for chunk in re.split(r"[._\s]+", body):
        if not chunk:
            continue
        for w in re.findall(r"[A-Z]+(?=[A-Z][a-z])|[A-Z]?[a-z]+|[A-Z]+|\d+", chunk):
            parts.append(w)
    out = []
    for w in parts:
        lower = w.lower()
        if lower in WORDS:
            out.append(WORDS[lower])
        elif w.isdigit():
            # The devices count their outputs, channels and unit codes from 0; a user from 1.
            counted = out and (out[-1] in ("analog output", "channel") or
                               out[-2:] == ["unit", "code"])
            out.append(str(int(w) + 1) if counted else w)
        elif w.isupper() and len(w) > 1:
            out.append(w)
        else:
            out.append(lower)
    text = " ".join(out) if out else identifier
    return text[0].upper() + text[1:]


def entries(root):
    # The identifiers of the descriptions' enumeration and bit entries ("ENUM_Entry0=Flat,0").
    out = set()
    for name in sorted(os.listdir(os.path.join(root, "data"))):
        if name.endswith(".ini"):
            src = open(os.path.join(root, "data", name), encoding="utf-8").read()
            out |= set(re.findall(r"^(?:ENUM|Bitfield|SBT)_Entry\d+=([^,\n]+),", src, re.M))
    return out


def abbreviated(identifier):
    return any(w.lower() in WORDS and WORDS[w.lower()] != w.lower()
               for w in re.findall(r"[A-Z]+(?=[A-Z][a-z])|[A-Z]?[a-z]+|[A-Z]+|\d+", identifier))


def append_names(path, wanted):
    # Appends a name for each identifier of `wanted` that the file does not name; the count.
    src = open(path, encoding="utf-8").read()
    named = set(re.findall(r"^string\s+\S+\s+(\S+)\s", src, re.M))
    ids = [int(i, 0) for i in re.findall(r"^string\s+(\S+)\s", src, re.M)]
    missing = sorted(r for r in wanted if r not in named)
    if not missing:
        return 0
    next_id = max(ids + [0]) + 1
    lines = ["", "# Named from their identifiers by scripts/register-names.py"]
    for r in missing:
        lines.append('string %d %s "%s"' % (next_id, r, words(r).replace('"', "'")))
        next_id += 1
    with open(path, "a", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    return len(missing)


def main(argv):
    root = argv[1] if len(argv) > 1 else "."
    registers = append_names(os.path.join(root, "data", "Registers.txt"),
                             [r for r in langkeys.registers(root)
                              if not r.startswith("BLOCK_NAME_")])
    named = append_names(os.path.join(root, "data", "Entries.txt"),
                         [e for e in entries(root) if abbreviated(e)])
    if registers or named:
        print("named %d registers and %d entries" % (registers, named))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
