#!/usr/bin/env python3
"""Every language key that gdx and its controls can ask for, read from the sources.

    langkeys.py list  SOURCE_ROOT [OUTPUT]      the keys, one a line, sorted
    langkeys.py check SOURCE_ROOT TEXTFILE...   fails naming every key without a text and
                                                every text whose key nothing asks for
    langkeys.py registers SOURCE_ROOT TEXTFILE  fails naming every register of the shipped
                                                device descriptions (data/*.ini) without a text
    langkeys.py joins SOURCE_ROOT TEXTFILE...   fails naming every text that the code joins to a
                                                name without a blank between, and every text
                                                ending in ":" that a message shows with nothing
                                                after it

A key is a string literal in capitals whose first word ends in "_" (APPID_, APPD_, ADDID_,
TOOLTIP_, MSG_, UNIT_ ...), unless that word is one of NOT_KEYS, which name what such literals
are instead; so a key of a new prefix is checked like the others. A literal that is
only the stem of a key (it ends with "_" or the code appends to it) belongs to a family below,
whose members are read from the code or the data files where the code takes them; a stem that
no family knows is an error, so a new way of making keys cannot slip past the list.
"""
import os
import re
import sys

# The shared walk is imported without leaving compiled files in the source tree.
sys.dont_write_bytecode = True
import sourcewalk  # noqa: E402
from sourcewalk import Fault, need, read  # noqa: E402

SCANNED = ["gdx", "controls/widgetpack", "platform/forms", "errortext"]
PREFIXES = ("APPID_", "TOOLTIP_", "MSG_", "UNIT_")
# Literals in capitals with "_" that are no language keys, by their first word.
NOT_KEYS = {
    "NI": "a fieldbus interface's name",
    "DALMOOR": "a fieldbus interface's name",
    "WM": "an X11 window-manager atom",
    "UTF8": "an X11 atom",
    "E": "a device error's name",
    "ERROR": "the caption key of an unknown unit, never looked up",
    "DEMO": "an environment variable",
    "BLOCK": "a register group's text (data/Registers.txt, the registers check)",
    "PKCS5": "a crypto library's function, looked up by its name",
}
# Lookups trim the key, so a literal may carry blanks around it.
LITERAL = re.compile(r'" *(([A-Z][A-Z0-9]*)_[^"\\ a-z]*) *"')


def sources(root):
    return sourcewalk.sources(root, SCANNED)


def ints(text):
    return [int(n) for n in re.findall(r"\d+", text)]


# Families: stem -> function(root) giving the members' suffixes. Each reads its members where the
# code takes them, so that a change there changes the list.
def page_tabs(root, stem):
    # DevicePage frames: {name, caption, "STEM_", tab count, ...}; tabs are numbered from 0, and
    # a tab whose caption key the page sets itself does not use the stem.
    for rel in sources(root):
        src = read(root, rel)
        m = re.search(r'"%s",\s*(\d+),' % re.escape(stem), src)
        if m:
            own = set(re.findall(r'Tabs\[(\d+)\] = \{"(?!")', src))
            own |= set(re.findall(r'Tabs\[(\d+)\]\.CaptionKey = "(?!")', src))
            return [str(i) for i in range(int(m.group(1))) if str(i) not in own]
    raise Fault("cannot read the tab count of " + stem)


def startup_steps(root, _):
    src = read(root, "gdx/shell/steplist.cpp")
    body = need(re.search(r"StepCodesOf\(.*?\n}\n", src, re.S), "StepCodesOf in steplist.cpp")
    return [str(n) for n in sorted(set(ints("".join(re.findall(r"\{[\d, ]+\}", body.group(0))))))]


def spectra_tabs(root, _):
    src = read(root, "gdx/echo/echowindow.cpp")
    m = need(re.search(r"i < (\d+); \+\+i\)\s*\n\s*tab_SpectraCurves->setTabText", src),
             "the spectra tab loop in echowindow.cpp")
    return [str(i + 1) for i in range(int(m.group(1)))]


def backup_info_names(root, _):
    # The [INFO] names of a backup file that the configuration report lists (one row each).
    src = read(root, "gdx/reports/configreport.cpp")
    skipped = set(re.findall(r'lower == "(\w+)"\) continue', src))
    names = ["Protocol", "Address", "DeviceTag", "DeviceType", "Version", "UnitID",
             "SensorBusConnection", "Time_Stamp", "Registers_Not_Read"]
    return [n.upper() for n in names if n.lower() not in skipped]


def factory_settings(root, _):
    # The entries of the devices' bit field "FD-FactoryDefaultSettings" in the shipped
    # device descriptions.
    out = []
    for name in sorted(os.listdir(os.path.join(root, "data"))):
        if name.endswith(".ini"):
            m = re.search(r"\[HREG_Bitfield:FD-FactoryDefaultSettings\]\n((?:[^\[\n][^\n]*\n?)*)",
                          read(root, "data/" + name))
            if m:
                out += re.findall(r"^Bitfield_Entry\d+=([^,\n]+),", m.group(1), re.M)
    return out


def loop_test_channels(root, _):
    src = read(root, "gdx/pages/output/looptest.cpp")
    m = need(re.search(r"l_Channel != (\d+) && l_Channel != (\d+)", src),
             "the channels in looptest.cpp")
    return list(m.groups())


def vapor_steps(root, _):
    src = read(root, "gdx/pages/tank/dccalc.cpp")
    return [str(n) for n in sorted(set(ints(" ".join(re.findall(r"s_SetStep\((\d+)\)", src)))))]


def sensorbus_lines(root, _):
    src = read(root, "gdx/comm/sensorbus.cpp")
    m = need(re.search(r"n = (\d+); n <= (\d+); \+\+n\)\s*\n\s*settings \+= AppQ", src),
             "the settings loop in sensorbus.cpp")
    return [str(n) for n in range(int(m.group(1)), int(m.group(2)) + 1)]


def wizard_help(root, _):
    src = read(root, "gdx/pages/wizard/wizard_nav.cpp")
    helps = need(re.findall(r'set\((\d+), [^;]*?help\("(\w+)"\)', src, re.S),
                 "the wizard's help keys")
    out = sorted({suffix for _, suffix in helps})
    # The finish frame of a newer Vorn device reads its own help ("_VRN").
    finish = need(re.search(r"kFrFinish = (\d+)", read(root, "gdx/pages/wizard/wizard.h")),
                  "kFrFinish")
    out += [s + "_VRN" for f, s in helps if f == finish.group(1)]
    return out


FAMILIES = {
    "APPID_FRMSTARTUPCONNECT_LBLSTEPINFO_": startup_steps,
    "APPID_FRMSPECTRA_TAB_": spectra_tabs,
    "APPID_COMMON_": backup_info_names,
    "APPID_FRMFACTSET_": factory_settings,
    "APPID_FRMLOOPTEST_AOUT": loop_test_channels,
    "APPID_DLGVAPORDCCALC_STEP": vapor_steps,
    "APPID_FRMSENSORBUS_LBL": sensorbus_lines,
    "APPID_FRMWIZARD_FMHELP": wizard_help,
}
# Stems of the device pages' tabs (their members come from the page's frame).
PAGE_STEM = re.compile(r"_TAB\w*_$")


def keys(root):
    found = set()
    stems = {}
    for rel, src, m, after in sourcewalk.literals(root, SCANNED, LITERAL):
        key = m.group(1)
        if m.group(2) in NOT_KEYS:
            continue
        if key in PREFIXES:
            continue  # a test of a key's kind, not a key
        if key.endswith("_") or src[after:after + 4].lstrip().startswith("+"):
            line = src.count("\n", 0, m.start()) + 1
            stems.setdefault(key, "%s:%d" % (rel, line))
        else:
            found.add(key)
    for stem, where in sorted(stems.items()):
        if stem in FAMILIES:
            members = FAMILIES[stem](root, stem)
        elif PAGE_STEM.search(stem):
            members = page_tabs(root, stem)
        else:
            raise Fault("%s: the key stem %s belongs to no family in %s"
                        % (where, stem, os.path.basename(__file__)))
        found.update(stem + str(m).upper() for m in members)
    return sorted(found)


def texts(path):
    out = {}
    for n, line in enumerate(open(path, encoding="utf-8"), 1):
        m = re.match(r"\s*string\s+\S+\s+(\S+)\s", line)
        if m:
            out[m.group(1).upper()] = n
    return out


def values(paths):
    out = {}
    for path in paths:
        for n, line in enumerate(open(path, encoding="utf-8"), 1):
            m = re.match(r'\s*string\s+\S+\s+(\S+)\s+"((?:[^"\\]|\\.)*)"', line)
            if m:
                out[m.group(1).upper()] = ("%s:%d" % (path, n), m.group(2).replace('\\"', '"'))
    return out


LOOKUP = re.compile(r'\b(?:AppText|AppQ)\(\s*"([A-Z][A-Z0-9_]*)"\s*\)')
# Where a message shows a text as it stands: its first argument is the looked-up text alone.
MESSAGE = re.compile(r'\b(?:gfl_ShellMsgBox|gfl_StyleMsgBox|ShowPlainBox|gs_AddInfoMessage|'
                     r'gs_AddInfoText|Box)\(\s*(?:AppText|AppQ)\(\s*"([A-Z][A-Z0-9_]*)"\s*\)\s*[,)]')
# A text that a name may follow directly ends in a blank or an opening bracket or quote.
OPEN_END = (" ", "\t", "(", "[", '"', "'", "\n")


WRAPPERS = ("Q", "S", "QString", "std::string", "QStringLiteral")
LOOKUPS = ("AppText", "AppQ")


def closing(src, at):
    """The index just past the parenthesis that closes the one at src[at]."""
    depth = 0
    i = at
    while i < len(src):
        c = src[i]
        if c == '"':
            i += 1
            while i < len(src) and src[i] != '"':
                i += 2 if src[i] == "\\" else 1
        elif c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return len(src)


def first_text(src, at, have):
    """What the expression at src[at] starts with, as far as the code tells: its first
    character, "" for a line break or a name built elsewhere (not known here), None for a value
    of a call (a name, a number, an entry's text), which has no blank of its own."""
    rest = src[at:].lstrip()
    at = len(src) - len(rest)
    if rest.startswith('"'):
        return rest[1:2]
    if rest.startswith("("):
        inner = src[at + 1:closing(src, at) - 1]
        m = re.search(r'"((?:[^"\\]|\\.)?)', inner)
        return m.group(1)[:1] if m else None
    m = re.match(r"[A-Za-z_][\w:]*(?:(?:\.|->)[A-Za-z_]\w*)*", rest)
    if not m:
        return ""
    name = m.group(0)
    after = rest[m.end():].lstrip()
    if not after.startswith("("):
        return ""  # a text built before: where it comes from is read there
    if name in LOOKUPS:
        k = re.match(r'\(\s*"([A-Z][A-Z0-9_]*)"\s*\)', after)
        if k and k.group(1) in have:
            return have[k.group(1)][1][:1]
        return ""
    if name in WRAPPERS:
        return first_text(src, len(src) - len(after) + 1, have)
    return None


def joins(root, paths):
    have = values(paths)
    faults = []
    for rel in sources(root):
        src = read(root, rel)
        for m in LOOKUP.finditer(src):
            key = m.group(1)
            if key not in have:
                continue
            where, text = have[key]
            rest = src[m.end():].lstrip()
            if not rest.startswith("+") or rest.startswith("+=") or not text:
                continue
            joined = first_text(src, len(src) - len(rest) + 1, have)
            if text.endswith(OPEN_END) or joined == "":
                continue
            if joined is not None and not (joined.isalnum() and text[-1].isalnum()):
                continue
            line = src.count("\n", 0, m.start()) + 1
            faults.append("%s:%d: %s (%s) is joined to what follows without a blank: \"%s\""
                          % (rel, line, key, where, text))
        for m in MESSAGE.finditer(src):
            key = m.group(1)
            if key in have and have[key][1].rstrip().endswith(":"):
                line = src.count("\n", 0, m.start()) + 1
                faults.append("%s:%d: %s (%s) ends in \":\" with nothing after it: \"%s\""
                              % (rel, line, key, have[key][0], have[key][1]))
    return faults


def small_letter_keys(paths):
    out = []
    for path in paths:
        for n, line in enumerate(open(path, encoding="utf-8"), 1):
            m = re.match(r"\s*string\s+\S+\s+(\S+)\s", line)
            if m and m.group(1) != m.group(1).upper():
                out.append(("%s:%d" % (path, n), m.group(1)))
    return out


def main(argv):
    if len(argv) >= 3 and argv[1] == "list":
        text = "".join(k + "\n" for k in keys(argv[2]))
        if len(argv) > 3:
            old = open(argv[3]).read() if os.path.exists(argv[3]) else None
            if old != text:
                with open(argv[3], "w") as f:
                    f.write(text)
        else:
            sys.stdout.write(text)
        return 0
    if len(argv) >= 4 and argv[1] == "check":
        asked = set(keys(argv[2]))
        have = {}
        for path in argv[3:]:
            for k, n in texts(path).items():
                have[k] = "%s:%d" % (path, n)
        missing = sorted(asked - have.keys())
        unused = sorted(have.keys() - asked)
        small = small_letter_keys(argv[3:])
        for k in missing:
            print("no text for %s" % k)
        for k in unused:
            print("%s: a text for %s, which nothing asks for" % (have[k], k))
        # The program looks its keys up in capitals: a key written otherwise is never found.
        for where, k in small:
            print("%s: the key %s has small letters; the program asks for %s"
                  % (where, k, k.upper()))
        print("%d keys asked for, %d without a text, %d texts unused"
              % (len(asked), len(missing), len(unused)))
        return 1 if missing or unused or small else 0
    if len(argv) >= 4 and argv[1] == "joins":
        faults = joins(argv[2], argv[3:])
        for f in faults:
            print(f)
        return 1 if faults else 0
    if len(argv) == 4 and argv[1] == "registers":
        have = texts(argv[3])
        missing = sorted(r for r in registers(argv[2]) if r.upper() not in have)
        for r in missing:
            print("no text for the register %s" % r)
        return 1 if missing else 0
    sys.stderr.write(__doc__)
    return 2


def registers(root):
    # The identifiers of the [IREG] and [HREG] entries ("flags,identifier,register,..."), and the
    # configuration report's heading of each holding-register group ("Gauge-Damping": Gauge).
    out = set()
    for name in sorted(os.listdir(os.path.join(root, "data"))):
        if name.endswith(".ini"):
            src = read(root, "data/" + name)
            out |= set(re.findall(r"^[IH]REG_Entry\d+=[^,\n]*,([^,\n]+),", src, re.M))
            for ident in re.findall(r"^HREG_Entry\d+=[^,\n]*,([^,\n]+),", src, re.M):
                if "-" in ident:
                    out.add("BLOCK_NAME_HREG_" + ident.split("-")[0])
    return out


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except Fault as e:
        sys.stderr.write("langkeys: %s\n" % e)
        sys.exit(2)
