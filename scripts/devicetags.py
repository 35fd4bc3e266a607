#!/usr/bin/env python3
"""The device registers and features that gdx's pages, wizard, tables, reports and echo window
bind to, read from the code, and the checks of the device descriptions against them.

  devicetags.py list [SRC]            one line per bound tag: tag, families, lowest versions, where
  devicetags.py check SRC DATA        every bound tag is in a description of one of its families;
                                      every feature the pages ask for is in each description
  devicetags.py options [SRC]         one line per option bit the code reads: bit, families, where
  devicetags.py families DATA         the family files agree with the descriptions

A tag is a string literal "Group-Name" (an entry reference "Group-Name.Entry" names the entry
of an enumeration or bit field). A literal that the code extends ("EchoInf-EchoDist_" + n) is a
prefix: some register of the description must begin with it. A template ("Temp_Info-Status_#")
stands for the tags that its placeholders' numbers make (TEMPLATES), each a tag of its own. The families are the family list
in the same statement ("YSL,BSK,KLT"), directly or through a constant of the same file, and the
lowest versions the version list that follows it; without one the tag belongs to every family.

An option bit is a row of a table named k...Bits ("Register.Bit", "FAMILIES", ...): the bit by
which the code reads a device's option or lock. Each family of its row has a description that
names the bit in that register.
"""
import configparser
import itertools
import os
import re
import sys

FAMILIES = ["YSL", "BSK", "KLT", "VRN", "PRN"]
# The family file of each family's driver module.
FAMILY_FILES = {"YSL": "Ysolde.ini", "BSK": "bsk.ini", "KLT": "klt.ini", "VRN": "vrn.ini",
                "PRN": "prn.ini"}
# Tags the code binds only on a branch for the device type that the statement does not show.
FAMILY_BRANCHES = {t: ["KLT", "VRN"] for t in ("HART-PV", "HART-SV", "HART-TV", "HART-FV")}
# Features the pages ask the description for with GetDeviceFeatureValue.
FEATURES = ["StrapPoints"]

# The named device commands of [Device_Capabilities] and who has them: name -> (command code,
# first argument type, second argument type, {family: lowest version, "" for every one}). A
# family or version not listed lacks the command, and its descriptions do not name it.
EVERY = {f: "" for f in FAMILIES}
TRANSMITTERS = {"YSL": "", "BSK": "", "KLT": "", "VRN": ""}
CAPABILITIES = {
    "GetATC": (50010, "DWORD", "DWORD", EVERY),
    "SetATC": (50011, "DWORD", "DWORD", EVERY),
    "SurfaceSearch": (4097, "FLOAT", "DWORD", EVERY),
    "RestartDevice": (4098, "DWORD", "DWORD", EVERY),
    "LockDevice": (4099, "DWORD", "DWORD", EVERY),
    "ResetStatistics": (4100, "DWORD", "DWORD", EVERY),
    # The alarm-mode word, then the simulated distance in the unit of Sip-TankHeight_R.
    "EnableSimulation": (4101, "DWORD", "FLOAT", {"KLT": "", "VRN": ""}),
    # Measure and learn: the curve of the KLT and the Vorn, the false echoes of the KLT; the
    # first argument says the tank is empty, the second gives the distance to the surface.
    "SuggestATC": (50012, "DWORD", "FLOAT", {"KLT": "", "VRN": ""}),
    "RunAutoConfig": (50013, "DWORD", "FLOAT", {"KLT": ""}),
    "SetMinThresh": (50014, "DWORD", "FLOAT", {"KLT": "", "VRN": ""}),
    # Tank is empty and set as surface: the distance of the surface echo.
    "SetSurfaceEcho": (4102, "FLOAT", "DWORD", {"YSL": "", "BSK": "", "KLT": ""}),
    # The guided-wave Vorn: near-zone trim (0 trims, 2 resets), probe-end projection and the
    # raw dielectric-constant estimate from 2A2, the reference reflector of the high-level
    # supervision (start and end distance) and its test mode from 2E0.
    "TrimNearZone": (4103, "DWORD", "DWORD", {"VRN": ""}),
    "TrimPEPEmptyTank": (4104, "DWORD", "DWORD", {"VRN": "2A2"}),
    "TrimPEPFilledTank": (4105, "DWORD", "DWORD", {"VRN": "2A2"}),
    "ResetPEPDCEst": (4106, "DWORD", "DWORD", {"VRN": "2A2"}),
    "EstimateRawDC": (4107, "DWORD", "DWORD", {"VRN": "2A2"}),
    "CalibrateHLSReferenceReflector": (4108, "FLOAT", "FLOAT", {"VRN": "2E0"}),
    "HLSActivateTestMode": (4109, "DWORD", "DWORD", {"VRN": "2E0"}),
    "HLSDeactivateTestMode": (4110, "DWORD", "DWORD", {"VRN": "2E0"}),
    # Its vapour compensation's calibration from 2A2; the reset of the signal-quality history
    # from the version whose device display shows it (the Vorn's 2A2, the Kelt's 1C6).
    "VCUserCalib": (4111, "DWORD", "DWORD", {"VRN": "2A2"}),
    "ResetSQMHistory": (4112, "DWORD", "DWORD", {"VRN": "2A2", "KLT": "1C6"}),
    # The analog outputs' constant current (the output's number from 0, then microamperes)
    # and the trim of its 4 and 20 mA points by the typed readings: every family with an
    # analog output.
    "EnterConstantCurrentMode_2": (4113, "DWORD", "DWORD", TRANSMITTERS),
    "ExitConstantCurrentMode": (4114, "DWORD", "DWORD", TRANSMITTERS),
    "CalibrateZero_2": (4115, "DWORD", "DWORD", TRANSMITTERS),
    "CalibrateGain_2": (4116, "DWORD", "DWORD", TRANSMITTERS),
    # The groups of FD-FactoryDefaultSettings to reset, as a bit mask: every family has it.
    "ResetToFactorySettings": (4117, "DWORD", "DWORD", EVERY),
    # The password, then 1 locks and 0 unlocks: the families the menu offers it for.
    "LockFactoryArea": (4118, "DWORD", "DWORD", {"KLT": "", "VRN": "", "PRN": ""}),
    # Rows of the command table that no operation sends.
    "EnterConstantCurrentMode_1": (0, "", "", {}),
    "CalibrateZero_1": (0, "", "", {}),
    "CalibrateGain_1": (0, "", "", {}),
    "AutoConfigure": (0, "", "", {}),
    "AddFalseEcho": (0, "", "", {}),
    "RemoveFalseEcho": (0, "", "", {}),
    "ClearFalseEchoList": (0, "", "", {}),
}
# Where the code names the commands it sends: the command tables of the device object.
COMMAND_SOURCES = [("gdx/model/commands.cpp", "kCommands"), ("gdx/model/videvice.cpp", "kRows")]
# Type name: (VARIANT type, registers, signed, data-type code, low word first).
TYPES = {
    "WORD": (2, 1, 0, 1), "SWORD": (2, 1, 1, 2), "SBT": (2, 1, 0, 3), "SENUM": (2, 1, 0, 4),
    "INT": (2, 1, 1, 5), "Bitfield": (3, 2, 0, 6), "BT": (3, 2, 0, 7), "DWORD": (3, 2, 0, 8),
    "ENUM": (3, 2, 0, 9), "LINT": (3, 2, 1, 10), "QBX_DINT": (3, 2, 0, 11),
    "QBX2_LINT": (3, 2, 1, 12), "QBX2_DWORD": (3, 2, 0, 13), "FLOAT": (4, 2, 0, 14),
    "PCKSTR6": (8, 3, 0, 15), "PCKSTR12": (8, 6, 0, 16), "PCKSTR24": (8, 12, 0, 17),
    "HARTDATE": (7, 2, 0, 18), "QBX2_FLOAT": (4, 2, 0, 19), "STR16": (8, 8, 0, 20),
    "STR32": (8, 16, 0, 21), "DOUBLE": (5, 4, 0, 22),
}
HIGH_WORD_FIRST = {"QBX2_LINT", "QBX2_DWORD"}
# The register numbers the generated descriptions give their registers (scripts/
# make-descriptions.py), from the first on, by kind; a family file's lines there are written
# from the descriptions, the others by hand.
GENERATED = {"IREG": (3000, 4000), "HREG": (7000, 8000)}


def generated(kind, number):
    lo, hi = GENERATED[kind]
    return lo <= number < hi

# Groups begin with a capital, but for the signal-processing group "swp".
TAG = re.compile(r'"((?:[A-Z][A-Za-z0-9_]*|swp)-[A-Za-z][A-Za-z0-9_#@]*(?:\.[A-Za-z0-9_]+)?|'
                 r'[A-Z][A-Za-z0-9_]*-)"')
# The placeholders of the pages' row templates (gdx/pages/output: Names) and the numbers they
# take there: "@" an analog output channel, "#" a temperature sensor.
TEMPLATES = {"@": range(0, 2), "#": range(1, 7)}
LITERAL = re.compile(r'"((?:[^"\\]|\\.)*)"')
FAMILY_LIST = re.compile(r'^(?:%s)(?:,(?:%s))*$' % ("|".join(FAMILIES), "|".join(FAMILIES)))
VERSION_LIST = re.compile(r'^(?:[0-9][A-Z][0-9]*)?(?:,(?:[0-9][A-Z][0-9]*)?)*$')
CONSTANT = re.compile(r'\b(k[A-Z]\w*)\s*(?:=|\{)\s*((?:"[^"]*"\s*,?\s*)+)')
# Picture names, window titles and other texts of the same shape that are not registers.
NOT_TAGS = re.compile(r'\.(?:bmp|png|gif|jpg|svg)$|^Coaxial-|^Antenna-|^Tank-|^FF-|'
                      r'^Vorn_Probe-|^NI-FBUS$')


def sources(root):
    for base, dirs, files in os.walk(os.path.join(root, "gdx")):
        dirs[:] = [d for d in dirs if d not in ("tests", "fuzz", "fuzz_corpus")]
        for f in sorted(files):
            if f.endswith((".cpp", ".h")):
                yield os.path.join(base, f)


def strip_comments(text):
    return re.sub(r'//[^\n]*', lambda m: " " * len(m.group(0)), text)


def statement_end(text, pos):
    """The end of the statement or table row that holds the literal at pos."""
    depth = 0
    i = pos
    while i < len(text):
        c = text[i]
        if c == '"':
            j = text.find('"', i + 1)
            while j > 0 and text[j - 1] == "\\":
                j = text.find('"', j + 1)
            i = j + 1 if j > 0 else len(text)
            continue
        if c in "({[":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                return i
            depth -= 1
        elif c == ";" and depth == 0:
            return i
        i += 1
    return i


def expand_template(tag):
    """The tags a template stands for; a plain tag stands for itself."""
    for mark, numbers in TEMPLATES.items():
        if mark in tag:
            return [t for n in numbers for t in expand_template(tag.replace(mark, str(n)))]
    return [tag]


def collect(root):
    """(tag, prefix, families or None, {family: lowest version}, where) for every bound tag."""
    out = []
    for path in sources(root):
        text = strip_comments(open(path, encoding="utf-8", errors="replace").read())
        constants = {m.group(1): LITERAL.findall(m.group(2)) for m in CONSTANT.finditer(text)}
        for m in TAG.finditer(text):
            tag = m.group(1)
            if NOT_TAGS.search(tag):
                continue
            after = text[m.end():m.end() + 40].lstrip()
            before = text[max(0, m.start() - 20):m.start()].rstrip()
            prefix = tag.endswith(("_", "-")) or after.startswith("+") or before.endswith("(")\
                and after.startswith(")") and text[m.end():].lstrip()[1:].lstrip().startswith("+")
            end = statement_end(text, m.end())
            # A template wrapped in the call that fills it in (name("Temp_Info-Status_#")) takes
            # its families from the row around the call.
            if any(mark in tag for mark in TEMPLATES) and text[end:end + 1] == ")":
                end = statement_end(text, end + 1)
            tail = text[m.end():end]
            words = []
            for t in re.finditer(r'"((?:[^"\\]|\\.)*)"|\b(k[A-Z]\w*)\b', tail):
                if t.group(1) is not None:
                    words.append(t.group(1))
                else:
                    words.extend(constants.get(t.group(2), []))
            families, versions = None, {}
            for i, w in enumerate(words):
                if FAMILY_LIST.match(w):
                    families = w.split(",")
                    if i + 1 < len(words) and VERSION_LIST.match(words[i + 1]):
                        vs = words[i + 1].split(",")
                        versions = {f: v for f, v in zip(families, vs) if v}
                    break
            if families is None and tag in FAMILY_BRANCHES:
                families = FAMILY_BRANCHES[tag]
            line = text.count("\n", 0, m.start()) + 1
            where = "%s:%d" % (os.path.relpath(path, root), line)
            for t in expand_template(tag):
                out.append((t, prefix, families, versions, where))
    return out


OPTION_TABLE = re.compile(r'\b(k\w*Bits)\s*\[\s*\]\s*=\s*\{')
OPTION_ROW = re.compile(r'\{\s*"([^"]+)\.([^".]+)"\s*,\s*"([A-Z,]+)"')


def options(root):
    """(register, bit, families, where) for every row of the option-bit tables."""
    out = []
    for path in sources(root):
        text = strip_comments(open(path, encoding="utf-8", errors="replace").read())
        for t in OPTION_TABLE.finditer(text):
            end = statement_end(text, t.end())
            for m in OPTION_ROW.finditer(text, t.end(), end):
                fams = m.group(3).split(",")
                if not FAMILY_LIST.match(m.group(3)):
                    raise ValueError("%s: %s: no family list" % (path, m.group(0)))
                line = text.count("\n", 0, m.start()) + 1
                out.append((m.group(1), m.group(2), fams,
                            "%s:%d" % (os.path.relpath(path, root), line)))
    return out


def commands(root):
    """(command name, where) for every named device command the code sends or asks about: the
    description column of the device object's command tables (a row of the capability table
    that asks for a feature is none)."""
    out = []
    for rel, table in COMMAND_SOURCES:
        text = strip_comments(open(os.path.join(root, rel), encoding="utf-8").read())
        start = text.find(table + "[] = {")
        if start < 0:
            raise ValueError("%s: no table %s" % (rel, table))
        end = text.find("};", start)
        for m in re.finditer(r'\{"(\w+)",\s*"(\w+)"(\s*,\s*true)?', text[start:end]):
            if m.group(3):
                continue
            line = text.count("\n", 0, start + m.start()) + 1
            out.append((m.group(2), "%s:%d" % (rel, line)))
    return out


# The tests of gdx that may write device commands into descriptions of their own: none. A test
# stands on the shipped world and sets the state it needs in the simulator.
OWN_COMMAND_LINES_LEFT = ()


# A description line of a named command, as a test would write it: "Name=1,code,...".
COMMAND_LINE = re.compile(r'"(?:[^"\\]|\\.)*?\b(%s)=\d' % "|".join(
    sorted(CAPABILITIES, key=len, reverse=True)))


def own_command_lines(root, allowed=OWN_COMMAND_LINES_LEFT):
    """"path:line" of each test source of gdx, but the allowed ones, whose code (not its
    comments) writes a [Device_Capabilities] section or a named command's line of one."""
    out = []
    for base, dirs, files in os.walk(os.path.join(root, "gdx")):
        dirs.sort()
        if os.path.basename(base) != "tests":
            continue
        for f in sorted(files):
            rel = os.path.relpath(os.path.join(base, f), root)
            if not f.endswith((".cpp", ".h")) or rel in allowed:
                continue
            text = strip_comments(open(os.path.join(base, f), encoding="utf-8",
                                       errors="replace").read())
            at = text.find("[Device_Capabilities]")
            m = COMMAND_LINE.search(text)
            if m and (at < 0 or m.start() < at):
                at = m.start()
            if at >= 0:
                out.append("%s:%d" % (rel, text.count("\n", 0, at) + 1))
    return out


def capability_check(root, descs):
    """Each command the code names has a row of CAPABILITIES, and each description names
    exactly the commands its family has at its version."""
    faults = []
    for name, where in commands(root):
        if name not in CAPABILITIES:
            faults.append("%s: the command %s has no family that has it (CAPABILITIES)" %
                          (where, name))
    for fam, versions in descs.items():
        for ver, d in versions.items():
            listed = set(d.ini["Device_Capabilities"].keys()) \
                if d.ini.has_section("Device_Capabilities") else set()
            for name, (_, _, _, fams) in CAPABILITIES.items():
                has = fam in fams and version_key(ver) >= version_key(fams[fam])
                if has and name not in listed:
                    faults.append("%s: %s %s has the command %s, which it does not name" %
                                  (d.path, fam, ver, name))
                elif not has and name in listed:
                    faults.append("%s: %s %s lacks the command %s, which it names" %
                                  (d.path, fam, ver, name))
    return faults


def read_ini(path):
    p = configparser.ConfigParser(interpolation=None, strict=False, delimiters=("=",),
                                  comment_prefixes=(";", "#"))
    p.optionxform = str
    with open(path, encoding="utf-8", errors="replace") as f:
        p.read_file(f)
    return p


class Description:
    def __init__(self, path):
        self.path = path
        self.ini = read_ini(path)
        self.registers = {"IREG": [], "HREG": []}
        for kind, count in (("IREG", "IReg_Num"), ("HREG", "HReg_Num")):
            if not self.ini.has_section(kind):
                continue
            sec = self.ini[kind]
            for n in range(int(sec.get(count, "0") or 0)):
                v = sec.get("%s_Entry%d" % (kind, n))
                if v is None:
                    raise ValueError("%s: %s_Entry%d missing" % (path, kind, n))
                f = v.split(",")
                self.registers[kind].append({"id": f[1], "number": int(f[2]), "type": f[3],
                                             "table": f[-1]})

    def identifiers(self):
        return {r["id"] for k in self.registers.values() for r in k}

    def has(self, tag):
        """Whether the description lists the register: linkhub's lookups ignore case."""
        return tag.lower() in {i.lower() for i in self.identifiers()}

    def entries(self, tag):
        """Names of the enumeration and bit-field entries of the register, any kind."""
        names = set()
        for kind in ("IREG", "HREG"):
            for r in self.registers[kind]:
                if r["id"].lower() != tag.lower():
                    continue
                for sub in ("_ENUM:", "_Bitfield:", "_SBT:"):
                    s = "%s%s%s" % (kind, sub, r["table"])
                    if self.ini.has_section(s):
                        names |= {v.rsplit(",", 1)[0].strip().lower()
                                  for v in self.ini[s].values()}
        return names


def version_key(v):
    """"2B0" sorts as (2, "B", 0); no version sorts first."""
    m = re.match(r"^(\d+)([A-Z])(\d+)$", v or "")
    return (int(m.group(1)), m.group(2), int(m.group(3))) if m else (0, "", 0)


def descriptions(data):
    out = {}
    for f in sorted(os.listdir(data)):
        m = re.match(r'^([a-z]{3})([0-9][A-Z][0-9]+)\.ini$', f)
        if m and m.group(1).upper() in FAMILIES:
            out.setdefault(m.group(1).upper(), {})[m.group(2)] = Description(
                os.path.join(data, f))
    return out


def check(root, data):
    descs = descriptions(data)
    faults = []
    for fam in FAMILIES:
        if fam not in descs:
            faults.append("no description of the family %s" % fam)
    for fam, versions in descs.items():
        for ver, d in versions.items():
            for feature in FEATURES:
                if fam != "PRN" and not (
                        d.ini.has_section("Device_Features")
                        and d.ini["Device_Features"].get(feature)):
                    faults.append("%s: no feature %s" % (d.path, feature))
            # The register log's standard and service sets name registers of the description.
            for area in ("LogArea1", "LogArea2"):
                if not d.ini.has_section(area) or not d.ini[area]:
                    faults.append("%s: no register log set [%s]" % (d.path, area))
                    continue
                for value in d.ini[area].values():
                    fields = value.split(",")
                    if len(fields) < 3 or fields[2].strip() not in d.identifiers():
                        faults.append("%s: [%s] names %s, which it does not list" %
                                      (d.path, area, value))
    faults += capability_check(root, descs)
    for where in own_command_lines(root):
        faults.append("%s: a test writes device commands of its own; let it use the shipped "
                      "description and set the device state in the simulator" % where)
    writing = {w.split(":", 1)[0] for w in own_command_lines(root, allowed=())}
    for rel in OWN_COMMAND_LINES_LEFT:
        if rel not in writing:
            faults.append("%s writes no device commands of its own any more: take it out of "
                          "OWN_COMMAND_LINES_LEFT" % rel)
    tags = collect(root)
    # Each description lists what its version binds to, not only some description of its family.
    for tag, prefix, families, vers, where in tags:
        base = tag.partition(".")[0]
        if prefix or base.startswith("Vol-StrapTable"):
            continue
        for fam in (families or FAMILIES):
            low = vers.get(fam, "")
            for ver, d in descs.get(fam, {}).items():
                if version_key(ver) >= version_key(low) and not d.has(base):
                    faults.append("%s: %s: %s is not in %s" % (where, fam, base, d.path))
    for tag, prefix, families, _, where in tags:
        fams = [f for f in (families or FAMILIES) if f in descs]
        base, _, entry = tag.partition(".")
        ok = False
        for fam in fams:
            for d in descs[fam].values():
                ids = d.identifiers()
                if prefix:
                    ok = any(i.startswith(tag) for i in ids)
                elif entry and d.has(base) and not base.startswith("Vol-StrapTable"):
                    ok = entry.lower() in d.entries(base)
                else:
                    ok = d.has(tag)
                if ok:
                    break
            if ok:
                break
        if not ok:
            faults.append("%s: %s%s is in no description of %s" % (
                where, tag, "..." if prefix else "", ",".join(families or ["any family"])))
    return faults + option_faults(root, descs)


def option_faults(root, descs):
    """An option bit is named by some description of every family that has the option."""
    faults = []
    for register, bit, families, where in options(root):
        for fam in families:
            if not any(bit.lower() in d.entries(register) for d in descs.get(fam, {}).values()):
                faults.append("%s: %s: no description names the bit %s of %s" % (
                    where, fam, bit, register))
    return faults


def family_check(data):
    """Every register of a family file starts its 32-bit value at an even number, and agrees with
    the descriptions of its family in type, sign, data-type code and word order; a line of the
    generated range types a register that some description of the family lists."""
    faults = []
    descs = descriptions(data)
    for fam, name in FAMILY_FILES.items():
        path = os.path.join(data, name)
        kind = None
        lines = {}
        for raw in open(path, encoding="utf-8"):
            low = raw.strip().lower()
            if "hreg" in low:
                kind = "HREG"
                continue
            if "ireg" in low:
                kind = "IREG"
                continue
            m = re.match(r'^(\d+)=(\d+),(\d+),(\d+),(\d+)', raw.strip())
            if not m or not kind:
                continue
            number, vt, low_first, signed, code = map(int, m.groups())
            lines[(kind, number)] = (vt, low_first, signed, code)
            if vt in (3, 4, 7, 19) and number % 2:
                faults.append("%s: %s %d is 32 bits at an odd number" % (name, kind, number))
        listed = {(kind, r["number"]) for d in descs.get(fam, {}).values()
                  for kind, regs in d.registers.items() for r in regs}
        for kind, number in sorted(lines):
            if generated(kind, number) and (kind, number) not in listed:
                faults.append("%s: %s %d is in no description of %s" % (name, kind, number, fam))
        for ver, d in descs.get(fam, {}).items():
            for kind, regs in d.registers.items():
                # The register tables list a group as one run of entries.
                runs = [g for g, _ in itertools.groupby(r["id"].split("-", 1)[0].lower()
                                                        for r in regs)]
                for group in sorted({g for g in runs if runs.count(g) > 1}):
                    faults.append("%s: the %s group %s is listed in %d places" % (
                        d.path, kind, group, runs.count(group)))
                for r in regs:
                    t = TYPES.get(r["type"])
                    if not t:
                        faults.append("%s: %s has the unknown type %s" % (d.path, r["id"],
                                                                            r["type"]))
                        continue
                    if t[1] == 2 and r["number"] % 2:
                        faults.append("%s: %s (%s %d) is 32 bits at an odd number" % (
                            d.path, r["id"], kind, r["number"]))
                    f = lines.get((kind, r["number"]))
                    if f is None:
                        continue
                    want = (t[0], 0 if r["type"] in HIGH_WORD_FIRST else 1, t[2], t[3])
                    got = f
                    if t[1] == 1:  # word order means nothing for a 16-bit value
                        want, got = (want[0], want[2], want[3]), (f[0], f[2], f[3])
                    if f[0] == 18 and t[0] == 2 or f[0] == 19 and t[0] == 3:
                        want, got = want[1:], got[1:]  # the unsigned variants of one width
                    if want != got:
                        faults.append("%s: %s %d is %s in %s%s.ini but %s here" % (
                            name, kind, r["number"], r["type"], fam.lower(), ver, f))
    return faults


def main(argv):
    if len(argv) >= 2 and argv[1] == "list":
        root = argv[2] if len(argv) > 2 else "."
        for tag, prefix, fams, vers, where in collect(root):
            print("%s%s\t%s\t%s\t%s" % (tag, "*" if prefix else "", ",".join(fams or ["*"]),
                                        ",".join("%s=%s" % kv for kv in vers.items()), where))
        return 0
    if len(argv) >= 2 and argv[1] == "options":
        for register, bit, fams, where in options(argv[2] if len(argv) > 2 else "."):
            print("%s.%s\t%s\t%s" % (register, bit, ",".join(fams), where))
        return 0
    if len(argv) == 4 and argv[1] == "check":
        faults = check(argv[2], argv[3])
    elif len(argv) == 3 and argv[1] == "families":
        faults = family_check(argv[2])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
