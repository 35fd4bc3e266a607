#!/usr/bin/env python3
"""The register and entry names the descriptions get: written out on a small tree, and none
missing from the shipped one."""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "register-names.py")


class RegisterNames(unittest.TestCase):
    def tree(self, files):
        folder = tempfile.TemporaryDirectory(prefix="register-names-")
        self.addCleanup(folder.cleanup)
        for rel, text in files.items():
            path = os.path.join(folder.name, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        return folder.name

    def run_script(self, root):
        r = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        return r.stdout

    def read(self, root, rel):
        with open(os.path.join(root, rel), encoding="utf-8") as f:
            return f.read()

    def test_names_registers_and_abbreviated_entries(self):
        root = self.tree({
            "data/x.ini": "[HREG]\nHREG_Entry0=0,Aout-AlarmConfig_CH0,1,WORD,,,,,\n"
                          "HREG_Entry1=0,Echo-EE_MinAmpl,2,WORD,,,,,\n"
                          "HREG_Entry2=0,DevInfo-UnitCode0,4,DWORD,,,,,\n"
                          "[HREG_Bitfield:Sip-Config]\nBitfield_Entry0=Auto_Surface_Thresh,0\n"
                          "Bitfield_Entry1=Dont_set_invalid_level_when_empty,1\n"
                          "Bitfield_Entry2=Pipe_Measurement,2\n",
            "data/Registers.txt": 'string 1 Echo-EE_MinAmpl "EE minimum amplitude"\n',
            "data/Entries.txt": 'string 3 Level_Lost "Level lost"\n',
        })
        self.run_script(root)
        registers = self.read(root, "data/Registers.txt")
        self.assertIn('string 2 Aout-AlarmConfig_CH0 "Alarm configuration channel 1"', registers)
        self.assertIn('DevInfo-UnitCode0 "Unit code 1"', registers)
        self.assertEqual(registers.count("Echo-EE_MinAmpl"), 1)  # a name there is kept
        entries = self.read(root, "data/Entries.txt")
        self.assertIn('string 4 Auto_Surface_Thresh "Automatic surface threshold"', entries)
        self.assertIn('string 5 Dont_set_invalid_level_when_empty "Do not set invalid level '
                      'when empty"', entries)
        self.assertNotIn("Pipe_Measurement", entries)  # reads well as it stands
        # A second run has nothing to add.
        self.assertEqual(self.run_script(root), "")

    def test_the_shipped_descriptions_have_every_name(self):
        folder = tempfile.TemporaryDirectory(prefix="register-names-")
        self.addCleanup(folder.cleanup)
        data = os.path.join(folder.name, "data")
        os.makedirs(data)
        source = os.path.join(HERE, "..", "data")
        for path in glob.glob(os.path.join(source, "*.ini")) + [
                os.path.join(source, "Registers.txt"), os.path.join(source, "Entries.txt")]:
            shutil.copy(path, data)
        self.assertEqual(self.run_script(folder.name), "")


if __name__ == "__main__":
    unittest.main()
