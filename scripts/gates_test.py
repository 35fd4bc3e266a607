#!/usr/bin/env python3
"""The gate table's check on a small tree: a gate that no device of the demonstration reaches
and no reason explains fails, and so does a gate of the code that the table lacks."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gates  # noqa: E402
from treecase import TreeCase  # noqa: E402

DEMO = '''devices=(
    "Tank1 HART   0 vrn 662316 2L0"
)
'''
OPTIONS = 'const std::set<std::string> kOptions = {"display"};\n'
COMMANDS = 'const Row kCommands[] = {\n    {"Surface", "SurfaceSearch"},\n};\n'
ROWS = 'static const Row kRows[] = {\n    {"Restart_Device", "RestartDevice", true},\n};\n'
DESCRIPTION = '''[IREG]
IREG_Entry0=0,Sip-Old,3000,FLOAT,,
IReg_Num=1

[Device_Features]
StrapPoints=20
RestartDevice=True
Spectra=Normal

[Device_Capabilities]
SurfaceSearch=1,4097,WORD,0,FLOAT,0,DWORD
'''


def page(version):
    return 'void Bind() {\n    Row r{"ctx_txtOld", "Sip-Old", "VRN", "%s"};\n}\n' % version


class Gates(TreeCase):
    prefix = "gates-"

    def root(self, version):
        return self.tree({"scripts/demo-setup.sh": DEMO,
                          "testing/simcore/options.cpp": OPTIONS,
                          "gdx/model/commands.cpp": COMMANDS,
                          "gdx/model/videvice.cpp": ROWS,
                          "gdx/pages/page.cpp": page(version),
                          "data/vrn2L0.ini": DESCRIPTION})

    def test_a_written_table_of_reached_gates_passes(self):
        root = self.root("2A0")
        self.assertEqual(gates.main(["gates.py", "write", root]), 0)
        self.assertEqual(gates.check(root), [])
        text = open(os.path.join(root, gates.TABLE)).read()
        self.assertIn("register\tSip-Old\tVRN\t2A0\tgdx/pages/page.cpp\tctx_txtOld\tTank1\n", text)

    def test_a_gate_no_device_reaches_fails_and_so_does_one_the_table_lacks(self):
        root = self.root("2A0")
        gates.main(["gates.py", "write", root])
        # The control comes with a later version than the demonstration's device has.
        with open(os.path.join(root, "gdx/pages/page.cpp"), "w") as f:
            f.write(page("3A0"))
        faults = gates.check(root)
        self.assertTrue(any(f.startswith("scripts/gates.tsv lacks: register\tSip-Old\tVRN\t3A0")
                            for f in faults), faults)
        self.assertTrue(any(f.startswith("no device of the demonstration reaches") and
                            "Sip-Old" in f for f in faults), faults)


if __name__ == "__main__":
    unittest.main()
