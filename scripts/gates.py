#!/usr/bin/env python3
"""The table of what gates gdx's functions on a device, read from the code, and which device of
the demonstration reaches each: scripts/gates.tsv.

A gate is a bound register or bit field entry of some families from some version (the pages'
rows, read as scripts/devicetags.py reads them), an option bit of the connect's option tables, a
named device command or a description feature. The demonstration's devices are those
scripts/demo-setup.sh starts, each with its shipped description and the options its simulator
gives it (testing/simcore/options.cpp). A gate that none of them reaches has its reason in
REASONS.

  gates.py write [SRC]    writes scripts/gates.tsv
  gates.py check [SRC]    the table is the one the code gives, and every gate has a device
                          that reaches it or a reason; exit 1 with each fault
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import devicetags as dt  # noqa: E402

TABLE = os.path.join("scripts", "gates.tsv")
HEADER = ("# Written by scripts/gates.py from the code: each gate, where the code reads it, the "
          "control it gates\n# and the demonstration's devices that reach it, or why none does.\n"
          "# kind\tgate\tfamilies\tfrom\tfile\tcontrol\treached by\n")

# Gates no device of the demonstration reaches, and why.
REASONS = {
    ("option", "DevInfo-DeviceSWConfig2.Wireless"):
        "the demonstration's devices are wired to their lines",
    ("option", "Standard-DeviceStatus.Write_Protected_Jumper"):
        "set by a jumper on the device's board, which no program sets",
    ("option", "Factory-SwpHwCtrl.Enable_QT_Mode"):
        "a factory setting of the device's hardware, which no program sets",
}
# The bits a device sets itself when gdx sends it a command, and the command.
COMMANDED_BITS = {"write_protected": "LockDevice", "write_protected_config": "LockDevice",
                  "write_protected_factory": "LockFactoryArea"}
# The command table's rows that answer for a function no operation sends: the operations send
# the other row of the same function.
UNSENT_COMMANDS = {
    "EnterConstantCurrentMode_1": "the operations send EnterConstantCurrentMode_2",
    "CalibrateZero_1": "the operations send CalibrateZero_2",
    "CalibrateGain_1": "the operations send CalibrateGain_2",
    "AutoConfigure": "the false echo search sends RunAutoConfig",
    "AddFalseEcho": "the echo window stores false echo areas in their registers",
    "RemoveFalseEcho": "the echo window stores false echo areas in their registers",
    "ClearFalseEchoList": "the echo window stores false echo areas in their registers",
}
# The features that are on or off; the others hold a value (the strapping table's points).
FLAG_FEATURES = {"RestartDevice", "UploadFirmWare", "Spectra", "SurfaceSearch"}
CONTROL = re.compile(r'"((?:ctx_|cmd_|Cmd_|Mnu_|mnu_|fm_|lbl_|chk_|opt_|tab_|frm_|Frm_|img_|'
                     r'txt_|cbo_|pic_|lst_)\w+)"')


def demo_devices(root):
    """(name, family, version) of each device scripts/demo-setup.sh starts."""
    text = open(os.path.join(root, "scripts", "demo-setup.sh"), encoding="utf-8").read()
    block = re.search(r"(?ms)^devices=\((.*?)^\)", text).group(1)
    out = []
    for m in re.finditer(r'"(\S+)\s+\S+\s+\S+\s+(\w+)\s+\S+\s+(\w+)"', block):
        out.append((m.group(1), m.group(2).upper(), m.group(3)))
    return out


def simulated_options(root):
    """The option names (lower case) the simulators give their devices."""
    text = open(os.path.join(root, "testing", "simcore", "options.cpp"), encoding="utf-8").read()
    body = re.search(r"kOptions\s*=\s*\{(.*?)\};", text, re.S).group(1)
    return set(re.findall(r'"(\w+)"', body))


def features_of(d):
    sec = d.ini["Device_Features"] if d.ini.has_section("Device_Features") else {}
    return {k.lower(): v for k, v in sec.items()}


def commands_of(d):
    sec = d.ini["Device_Capabilities"] if d.ini.has_section("Device_Capabilities") else {}
    return {k.lower() for k in sec}


def control_near(root, where):
    """The control of the row the gate is read in, where the row names one."""
    rel, _, line = where.rpartition(":")
    text = dt.strip_comments(open(os.path.join(root, rel), encoding="utf-8",
                                  errors="replace").read())
    lines = text.split("\n")
    pos = sum(len(t) + 1 for t in lines[:int(line) - 1])
    start = max(text.rfind("{", 0, pos), text.rfind(";", 0, pos), text.rfind("}", 0, pos))
    end = dt.statement_end(text, pos)
    m = CONTROL.search(text, start + 1, end)
    return m.group(1) if m else ""


def source(where):
    """The file of a "file:line": the table names files, so that an edit elsewhere in a file
    leaves it as it is."""
    return where.rpartition(":")[0]


def gates(root):
    """(kind, gate, families, from, file, control) rows, in a stable order."""
    rows = set()
    for tag, prefix, fams, vers, where in dt.collect(root):
        fams = fams or dt.FAMILIES
        low = ",".join(vers.get(f, "") for f in fams)
        rows.add(("register", tag + ("*" if prefix else ""), ",".join(fams), low, source(where),
                  control_near(root, where)))
    for register, bit, fams, where in dt.options(root):
        rows.add(("option", "%s.%s" % (register, bit), ",".join(fams), "", source(where), ""))
    for name, where in dt.commands(root):
        if name not in dt.CAPABILITIES:
            continue
        fams = dt.CAPABILITIES[name][3]
        rows.add(("command", name, ",".join(fams), ",".join(fams.values()), source(where), ""))
    for feature, where in features(root):
        rows.add(("feature", feature, "", "", source(where), ""))
    return sorted(rows)


def features(root):
    """(feature, where) of each description feature the code asks for: the pages' and the
    capability table's rows that ask for a feature."""
    out = []
    for path in dt.sources(root):
        text = dt.strip_comments(open(path, encoding="utf-8", errors="replace").read())
        for m in re.finditer(r'fc_GetDeviceFeatureValue\("(\w+)"\)', text):
            line = text.count("\n", 0, m.start()) + 1
            out.append((m.group(1), "%s:%d" % (os.path.relpath(path, root), line)))
    rel = os.path.join("gdx", "model", "videvice.cpp")
    text = dt.strip_comments(open(os.path.join(root, rel), encoding="utf-8").read())
    start = text.find("kRows[] = {")
    for m in re.finditer(r'\{"\w+",\s*"(\w+)",\s*true\}', text[start:text.find("};", start)]):
        out.append((m.group(1), "%s:%d" % (rel, text.count("\n", 0, start + m.start()) + 1)))
    return out


def reached(root, row, demo, descs, options):
    """The names of the demonstration's devices that reach the gate."""
    kind, gate, fams, low, _, _ = row
    families = fams.split(",") if fams else dt.FAMILIES
    lows = dict(zip(families, low.split(","))) if low else {}
    out = []
    for name, fam, ver in demo:
        d = descs.get(fam, {}).get(ver)
        if d is None or fam not in families:
            continue
        if kind == "register":
            if dt.version_key(ver) < dt.version_key(lows.get(fam, "")):
                continue
            tag = gate.rstrip("*")
            base, _, entry = tag.partition(".")
            if gate.endswith("*"):
                ok = any(i.startswith(tag) for i in d.identifiers())
            elif base.startswith("Vol-StrapTable"):
                ok = d.has(tag)  # the points' identifiers hold the dot
            elif entry:
                ok = d.has(base) and entry.lower() in d.entries(base)
            else:
                ok = d.has(base)
        elif kind == "option":
            register, _, bit = gate.partition(".")
            ok = bit.lower() in d.entries(register) and (
                bit.lower() in options or
                COMMANDED_BITS.get(bit.lower(), "").lower() in commands_of(d))
        elif kind == "command":
            ok = gate.lower() in commands_of(d)
        else:
            value = features_of(d).get(gate.lower(), "")
            # A feature is on when "True" ("Normal" for the echo curve), or it holds a value.
            ok = value.lower() in ("true", "normal") if gate in FLAG_FEATURES else value != ""
        if ok:
            out.append(name)
    return out


def table(root):
    demo = demo_devices(root)
    descs = dt.descriptions(os.path.join(root, "data"))
    options = simulated_options(root)
    lines = []
    for row in gates(root):
        names = reached(root, row, demo, descs, options)
        why = REASONS.get((row[0], row[1]))
        if not names and not why and row[0] == "command" and row[1] in UNSENT_COMMANDS:
            why = "no operation sends it: " + UNSENT_COMMANDS[row[1]]
        lines.append("\t".join(row) + "\t" + (",".join(names) if names else
                                              "none: " + why if why else "NONE"))
    return HEADER + "".join(line + "\n" for line in lines)


def check(root):
    faults = []
    want = table(root)
    path = os.path.join(root, TABLE)
    have = open(path, encoding="utf-8").read() if os.path.exists(path) else ""
    if have != want:
        old, new = set(have.splitlines()), set(want.splitlines())
        for line in sorted(new - old):
            faults.append("%s lacks: %s" % (TABLE, line))
        for line in sorted(old - new):
            faults.append("%s holds what the code no longer gives: %s" % (TABLE, line))
    for line in want.splitlines():
        if line.endswith("\tNONE"):
            faults.append("no device of the demonstration reaches, and no reason: %s" % line)
    return faults


def main(argv):
    if len(argv) >= 2 and argv[1] in ("write", "check"):
        root = argv[2] if len(argv) > 2 else "."
        if argv[1] == "write":
            open(os.path.join(root, TABLE), "w", encoding="utf-8").write(table(root))
            return 0
        faults = check(root)
        for f in faults:
            print(f)
        return 1 if faults else 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
