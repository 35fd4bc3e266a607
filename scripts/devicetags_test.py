#!/usr/bin/env python3
"""The description check on small trees: which option bits of the code a family's descriptions
must name; a command the code sends that no family has, a description that lacks a command its
family has at its version or names one it lacks, and a test of gdx that writes its own command
lines."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import devicetags  # noqa: E402
import devicetags as dt  # noqa: E402
from treecase import TreeCase  # noqa: E402

CODE = '''
const OptionBit kOptionBits[] = {
    {"DevInfo-DeviceSWSupport2.StrapTable", "YSL,BSK", &cls_VIDevice::SetStrappingTableEnabled},
    // {"DevInfo-DeviceSWSupport2.Commented", "YSL", nullptr},
    {"Standard-DeviceStatus.Write_Protected_Jumper", "KLT", &cls_VIDevice::SetX},
};
const char* kOther[] = {"DevInfo-DeviceSWSupport2.NotAnOption", "YSL"};
'''


def option_description(bits):
    lines = ["[IREG]",
             "IREG_Entry0=0,DevInfo-DeviceSWSupport2,3000,Bitfield,,DevInfo-DeviceSWSupport2",
             "IREG_Entry1=0,Standard-DeviceStatus,3002,SBT,,Standard-DeviceStatus", "IReg_Num=2",
             "", "[IREG_Bitfield:DevInfo-DeviceSWSupport2]"]
    lines += ["Bitfield_Entry%d=%s,%d" % (i, b, i) for i, b in enumerate(bits)]
    lines += ["", "[IREG_SBT:Standard-DeviceStatus]", "SBT_Entry0=Write_Protected_Jumper,5", ""]
    return "\n".join(lines)


class OptionBits(TreeCase):
    prefix = "devicetags-"

    def faults(self, files):
        root = self.tree(dict(files, **{"gdx/model/lockstate.cpp": CODE}))
        return devicetags.option_faults(root, devicetags.descriptions(os.path.join(root, "data")))

    def test_collects_the_rows_of_the_option_tables_only(self):
        root = self.tree({"gdx/model/lockstate.cpp": CODE})
        self.assertEqual([(r, b, f) for r, b, f, _ in devicetags.options(root)],
                         [("DevInfo-DeviceSWSupport2", "StrapTable", ["YSL", "BSK"]),
                          ("Standard-DeviceStatus", "Write_Protected_Jumper", ["KLT"])])

    def test_every_family_of_a_row_has_a_description_naming_the_bit(self):
        cases = [
            # descriptions, faults (family, bit)
            ({"ysl2A0.ini": ["StrapTable"], "bsk2A0.ini": ["StrapTable"],
              "klt2A0.ini": []}, []),
            # One version of the family is enough.
            ({"ysl2A0.ini": ["Active"], "ysl2B8.ini": ["StrapTable"], "bsk2A0.ini": ["straptable"],
              "klt2A0.ini": []}, []),
            ({"ysl2A0.ini": ["StrapTable"], "bsk2A0.ini": ["Active"], "klt2A0.ini": []},
             [("BSK", "StrapTable")]),
            ({"ysl2A0.ini": ["StrapTable"], "bsk2A0.ini": ["StrapTable"]},
             [("KLT", "Write_Protected_Jumper")]),
        ]
        for files, want in cases:
            with self.subTest(files=sorted(files)):
                faults = self.faults({"data/" + n: option_description(b) for n, b in files.items()})
                got = sorted((f.split(": ")[1], f.split(" the bit ")[1].split(" ")[0])
                             for f in faults)
                self.assertEqual(got, sorted(want), faults)

COMMANDS = ('constexpr CommandRow kCommands[] = {\n'
            '    {"Surface_Search", "SurfaceSearch", nullptr},\n'
            '    {"TrimNearZone", "TrimNearZone", nullptr},\n'
            '};\n')
ROWS = ('static const Row kRows[] = {\n'
        '    {"Spectra", "Spectra", true},\n'
        '    {"Set_SurfaceEcho", "SetSurfaceEcho", false},\n'
        '};\n')


def description(commands):
    lines = "".join("%s=1,%d,WORD,0,DWORD,0,DWORD\n" % (c, 4000 + i)
                    for i, c in enumerate(commands))
    return "[IREG]\nIReg_Num=0\n[HREG]\nHReg_Num=0\n[Device_Capabilities]\n" + lines


class Capabilities(TreeCase):
    prefix = "devicetags-"

    def setUp(self):
        self.saved = dict(dt.CAPABILITIES)
        dt.CAPABILITIES.clear()
        dt.CAPABILITIES.update({
            "SurfaceSearch": (1, "FLOAT", "DWORD", {"KLT": ""}),
            "TrimNearZone": (2, "DWORD", "DWORD", {"VRN": "2A2"}),
            "SetSurfaceEcho": (3, "FLOAT", "DWORD", {"KLT": ""}),
        })
        self.addCleanup(self.restore)

    def restore(self):
        dt.CAPABILITIES.clear()
        dt.CAPABILITIES.update(self.saved)

    def faults(self, files):
        root = self.tree(dict({"gdx/model/commands.cpp": COMMANDS,
                               "gdx/model/videvice.cpp": ROWS}, **files))
        return dt.capability_check(root, dt.descriptions(os.path.join(root, "data")))

    def test_descriptions_name_what_their_family_has_at_their_version(self):
        self.assertEqual(self.faults({
            "data/klt2A0.ini": description(["SurfaceSearch", "SetSurfaceEcho"]),
            "data/vrn2A1.ini": description([]),
            "data/vrn2A2.ini": description(["TrimNearZone"]),
        }), [])

    def test_a_missing_or_a_surplus_command_is_named(self):
        faults = self.faults({
            "data/klt2A0.ini": description(["SurfaceSearch"]),
            "data/vrn2A1.ini": description(["TrimNearZone"]),
        })
        self.assertEqual(len(faults), 2, faults)
        self.assertIn("KLT 2A0 has the command SetSurfaceEcho, which it does not name", faults[0])
        self.assertIn("VRN 2A1 lacks the command TrimNearZone, which it names", faults[1])

    def test_a_command_the_code_sends_needs_a_row(self):
        del dt.CAPABILITIES["TrimNearZone"]
        faults = self.faults({"data/klt2A0.ini": description(["SurfaceSearch", "SetSurfaceEcho"])})
        self.assertEqual(len(faults), 1, faults)
        self.assertIn("gdx/model/commands.cpp:3: the command TrimNearZone", faults[0])
        self.assertNotIn("Spectra", "".join(faults))


class OwnCommandLines(TreeCase):
    prefix = "devicetags-"

    def test_a_gdx_test_that_writes_command_lines_is_named(self):
        root = self.tree({
            "gdx/echo/tests/a_test.cpp": 'text += "\\n[Device_Capabilities]\\nSetATC=1,61\\n";\n',
            "gdx/echo/tests/b_test.cpp": "// Reads the shipped [Device_Capabilities] only.\n",
            "gdx/echo/echowindow.cpp": 'const char* k = "[Device_Capabilities]";\n',
            "linkhub/tests/c_test.cpp": 'text += "[Device_Capabilities]\\n";\n',
            # A command's line added to a section some fixture wrote, and a test that only
            # names a command in a message.
            "gdx/pages/tests/d_test.cpp":
                'int n = 0;\ntext += "TrimPEPEmptyTank=1,42,DWORD,x,DWORD,y,DWORD\\n";\n',
            "gdx/pages/tests/e_test.cpp": 'EXPECT_TRUE(Has(info, "TrimPEPEmptyTank done"));\n',
        })
        self.assertEqual(dt.own_command_lines(root, allowed=()),
                         ["gdx/echo/tests/a_test.cpp:1", "gdx/pages/tests/d_test.cpp:2"])
        self.assertEqual(dt.own_command_lines(root, allowed=("gdx/echo/tests/a_test.cpp",)),
                         ["gdx/pages/tests/d_test.cpp:2"])


class Templates(TreeCase):
    prefix = "devicetags-"

    def test_a_template_takes_the_families_of_the_row_that_fills_it_in(self):
        root = self.tree({"gdx/pages/output/output.cpp": (
            'constexpr const char* kGauges = "YSL,BSK";\n'
            'rows.push_back({.tag = name("Temp_Info-Status_#"), .families = kGauges,\n'
            '                .versions = "1B7,1B7", .into = x});\n'
            'rows.push_back({.tag = name("AOutInfo-StatusAout@"), .into = y});\n')})
        got = sorted((t, ",".join(f or ["*"]), ",".join(sorted(v.values())))
                     for t, _, f, v, _ in dt.collect(root))
        self.assertEqual(got, [("AOutInfo-StatusAout0", "*", ""), ("AOutInfo-StatusAout1", "*", "")]
                         + [("Temp_Info-Status_%d" % n, "YSL,BSK", "1B7,1B7")
                            for n in range(1, 7)])


if __name__ == "__main__":
    unittest.main()
