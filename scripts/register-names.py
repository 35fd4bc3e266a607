#!/usr/bin/env python3
"""Writes a name for every register of the shipped device descriptions that data/Registers.txt
does not name yet, appended at its end: the identifier's words in sentence case, with the
abbreviations the descriptions use written out and the devices' counts from 0 counted from 1.
Likewise for the enumeration and bit entries whose identifiers hold such an abbreviation, into
data/Entries.txt (the others read well in the form gdx gives an entry without a text). A name
already there is kept as it is unless it fails the check below; then it is written anew.

    register-names.py [SOURCE_ROOT]         names what is missing, renames what fails the check
    register-names.py check [SOURCE_ROOT]   prints each name that keeps an abbreviation of
                                            ABBREVIATIONS, counts from 0 or gives "dB*10", and
                                            each register name that two registers share;
                                            exit 1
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
    "ampl": "amplitude", "amp": "amplitude", "dist": "distance", "thresh": "threshold",
    "meas": "measurement", "offs": "offset", "vol": "volume", "temp": "temperature",
    "cfg": "configuration", "config": "configuration", "ctrl": "control",
    "info": "information", "sw": "software", "hw": "hardware", "ver": "version",
    "num": "number", "no": "number", "addr": "address", "calc": "calculation", "dc": "DC",
    "atc": "ATC", "atp": "threshold curve", "pep": "probe end projection",
    "hls": "high-level supervision", "tcl": "tank connection length", "ee": "extra echo",
    "ls": "least-squares", "hart": "HART", "lcd": "LCD",
    "aout": "analog output", "ao": "analog output", "pv": "primary variable",
    "sv": "secondary variable", "tv": "tertiary variable", "qv": "quaternary variable",
    "fea": "false echo area", "fe": "false echo", "max": "maximum", "min": "minimum",
    "lim": "limit", "pres": "presentation", "dielec": "dielectric", "env": "environment",
    "fid": "fiducial", "elim": "elimination", "id": "ID", "ff": "FF", "dont": "do not",
    "auto": "automatic", "mv": "mV", "ma": "mA", "ch": "channel", "hi": "high", "lo": "low",
    "avg": "average", "lrv": "lower range value", "urv": "upper range value",
    "lsl": "lower sensor limit", "usl": "upper sensor limit", "swp": "sweep",
    "qs": "quick start", "cls": "class", "pos": "position", "calib": "calibration",
    "rel": "reliability", "disturb": "disturbance", "rr": "reference reflector",
    "sqm": "signal quality monitoring", "tnz": "near-zone trim", "win": "window",
    "vel": "velocity", "len": "length", "def": "defined", "conv": "conversion",
    "op": "operation", "appl": "application", "applic": "application", "curr": "current",
    "cmd": "command", "perc": "percent", "var": "variable", "val": "value",
    "proj": "projection", "med": "median", "est": "estimate", "vc": "vapor compensation",
    "comp": "compensation", "func": "function", "filt": "filter", "strap": "strapping",
    "detect": "detection", "interpolate": "interpolation", "conf": "configuration",
}

# Abbreviations that no register or entry name may keep as a word of its own (case ignored).
ABBREVIATIONS = sorted(
    {"cls", "pos", "calib", "rel", "rr", "sqm", "tnz", "win", "vel", "len", "def", "conv",
     "op", "appl", "applic", "curr", "cmd", "perc", "var", "val", "amp", "proj", "med", "est",
     "vc", "comp", "func", "filt", "strap", "ampl", "dist", "thresh", "meas", "offs", "cfg",
     "ctrl", "calc", "pres", "dielec", "env", "elim", "lim", "avg", "atp", "fe", "lsl",
     "usl", "lrv", "urv", "pv", "sv", "tv", "qv", "hls", "pep", "conf"})

# Names whose words alone could be read as a count or as a length: the category said.
NAMES = {
    "AtcRawHeader-SignalLen": "Signal length (number of points)",
    "Echo-MedFilterSize": "Median filter size (number of samples)",
    "SysInfo-UsedMedFilterSize": "Used median filter size (number of samples)",
    "Sip-ATP_Len": "Threshold curve length (number of points)",
    "Temperature-NumSensors": "Number of temperature sensors",
}

TOKEN = re.compile(r"[A-Z]+(?=[A-Z][a-z])|[A-Z]?[a-z]+|[A-Z]+|\d+")


def tokens(identifier):
    body = identifier.split("-", 1)[1] if "-" in identifier[:-1] else identifier
    out = []
    for chunk in re.split(r"[._\s]+", body):
        if chunk:
            out += TOKEN.findall(chunk)
    return out


def family(identifier):
    # The identifier with each number a placeholder: its indexed siblings share it.
    return re.sub(r"\d+", "#", identifier)


def zero_based(identifiers):
    # The families that hold a member numbered 0 at a place: a device's count from 0 there.
    out = set()
    for i in identifiers:
        for k, n in enumerate(re.findall(r"\d+", i)):
            if int(n) == 0:
                out.add((family(i), k))
    return out


def words(identifier, counted_from_zero=frozenset()):
    # "Sip-TankHeight" -> Tank height; "Vol-StrapTable.Volume_5" -> Strapping table volume 6
    # when the table counts from Volume_0.
    if identifier in NAMES:
        return NAMES[identifier]
    out = []
    number = 0
    for w in tokens(identifier):
        lower = w.lower()
        if w.isdigit():
            # The devices count their outputs, channels and indexed registers from 0; a user
            # from 1.
            counted = (family(identifier), number) in counted_from_zero or (
                out and (out[-1] in ("analog output", "channel") or
                         out[-2:] == ["unit", "code"]))
            out.append(str(int(w) + 1) if counted else w)
            number += 1
        elif lower in WORDS:
            out.append(WORDS[lower])
        elif w.isupper() and len(w) > 1:
            out.append(w)
        else:
            out.append(lower)
    text = " ".join(out) if out else identifier
    return text[0].upper() + text[1:]


def faults_of(name):
    """What makes a name unreadable: a listed abbreviation, a count from 0, "dB*10"."""
    out = ["keeps the abbreviation \"%s\"" % w for w in re.findall(r"[A-Za-z]+", name)
           if w.lower() in ABBREVIATIONS]
    if re.search(r"(?<![\w.])0(?![\w.])", name):
        out.append("counts from 0")
    if "dB*10" in name:
        out.append("gives dB*10 as its unit")
    return out


def entries(root):
    # The identifiers of the descriptions' enumeration and bit entries ("ENUM_Entry0=Flat,0").
    out = set()
    for name in sorted(os.listdir(os.path.join(root, "data"))):
        if name.endswith(".ini"):
            src = open(os.path.join(root, "data", name), encoding="utf-8").read()
            out |= set(re.findall(r"^(?:ENUM|Bitfield|SBT)_Entry\d+=([^,\n]+),", src, re.M))
    return out


def abbreviated(identifier):
    return any(w.lower() in WORDS and WORDS[w.lower()] != w.lower() for w in TOKEN.findall(identifier))


NAME_LINE = re.compile(r'^(string\s+\S+\s+)(\S+)(\s+)"(.*)"\s*$')


def names(path):
    """(identifier, name) of each named line of a text file."""
    out = []
    for line in open(path, encoding="utf-8").read().splitlines():
        m = NAME_LINE.match(line)
        if m:
            out.append((m.group(2), m.group(4)))
    return out


def update(path, wanted, counted_from_zero):
    """Renames each name of the file that fails the check or that NAMES gives otherwise, in
    place; appends a name for each
    identifier of `wanted` that the file does not name. The counts (renamed, appended)."""
    lines = open(path, encoding="utf-8").read().split("\n")
    renamed = 0
    for k, line in enumerate(lines):
        m = NAME_LINE.match(line)
        if not m or m.group(2).startswith("BLOCK_NAME_"):
            continue
        if not faults_of(m.group(4)) and NAMES.get(m.group(2), m.group(4)) == m.group(4):
            continue
        better = words(m.group(2), counted_from_zero).replace('"', "'")
        if better != m.group(4):
            lines[k] = '%s%s%s"%s"' % (m.group(1), m.group(2), m.group(3), better)
            renamed += 1
    src = "\n".join(lines)
    named = set(re.findall(r"^string\s+\S+\s+(\S+)\s", src, re.M))
    ids = [int(i, 0) for i in re.findall(r"^string\s+(\S+)\s", src, re.M)]
    missing = sorted(r for r in wanted if r not in named)
    if missing:
        next_id = max(ids + [0]) + 1
        added = ["", "# Named from their identifiers by scripts/register-names.py"]
        for r in missing:
            added.append('string %d %s "%s"' %
                         (next_id, r, words(r, counted_from_zero).replace('"', "'")))
            next_id += 1
        src = src.rstrip("\n") + "\n" + "\n".join(added) + "\n"
    if renamed or missing:
        with open(path, "w", encoding="utf-8") as f:
            f.write(src)
    return renamed, len(missing)


def same_name(name):
    # A name as a reader tells it from another: case and written-out abbreviations aside.
    return " ".join(WORDS.get(w, w) for w in re.findall(r"[a-z]+|\d+", name.lower()))


def shared(path):
    """Each name that two registers share (or near copies of it): a list without the group,
    such as a failed upload's, could not tell them apart."""
    first, out = {}, []
    for ident, name in names(path):
        if ident.startswith("BLOCK_NAME_"):
            continue
        key = same_name(name)
        if key in first:
            out.append("%s and %s share the name \"%s\"" % (first[key][0], ident, name))
        else:
            first[key] = (ident, name)
    return out


def check(root):
    found = []
    for rel in ("data/Registers.txt", "data/Entries.txt"):
        for ident, name in names(os.path.join(root, rel)):
            if not ident.startswith("BLOCK_NAME_"):
                found += ["%s: %s \"%s\" %s" % (rel, ident, name, f) for f in faults_of(name)]
    rel = "data/Registers.txt"
    return found + ["%s: %s" % (rel, f) for f in shared(os.path.join(root, rel))]


def main(argv):
    if len(argv) > 1 and argv[1] == "check":
        found = check(argv[2] if len(argv) > 2 else ".")
        for line in found:
            print(line)
        return 1 if found else 0
    root = argv[1] if len(argv) > 1 else "."
    regs = [r for r in langkeys.registers(root) if not r.startswith("BLOCK_NAME_")]
    ents = sorted(entries(root))
    counted = zero_based(regs + [i for i, _ in names(os.path.join(root, "data", "Registers.txt"))])
    r_renamed, r_added = update(os.path.join(root, "data", "Registers.txt"), regs, counted)
    e_renamed, e_added = update(os.path.join(root, "data", "Entries.txt"),
                                [e for e in ents if abbreviated(e)], zero_based(ents))
    if r_renamed or r_added or e_renamed or e_added:
        print("named %d registers and %d entries, renamed %d registers and %d entries" %
              (r_added, e_added, r_renamed, e_renamed))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
