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

    def test_writes_out_abbreviations_and_counts_from_one(self):
        root = self.tree({
            "data/x.ini": "[IREG]\nIREG_Entry0=0,EchoInf-EchoAmpl_0,1,WORD,,,,,\n"
                          "IREG_Entry1=0,EchoInf-EchoAmpl_1,2,WORD,,,,,\n"
                          "IREG_Entry2=0,Aout-Temp1_HiRange,3,WORD,,,,,\n"
                          "IREG_Entry3=0,RDU-DefaultWin,4,WORD,,,,,\n"
                          "IREG_Entry4=0,AutoConfig-FE_Cls_0,5,WORD,,,,,\n"
                          "[IREG_ENUM:RDU-DefaultWin]\nENUM_Entry0=TNZConfigDone,0\n",
            # Names of an older run, and one of a hand that the check leaves be.
            "data/Registers.txt": 'string 1 RDU-DefaultWin "Default win"\n'
                                  'string 2 AutoConfig-FE_Cls_0 "FE cls 0"\n'
                                  'string 3 Echo-Count "Number of echoes"\n',
            "data/Entries.txt": 'string 1 TNZConfigDone "TNZ configuration done"\n',
        })
        check = [sys.executable, SCRIPT, "check", root]
        before = subprocess.run(check, capture_output=True, text=True)
        self.assertEqual(before.returncode, 1)
        self.assertIn('RDU-DefaultWin "Default win" keeps the abbreviation "win"', before.stdout)
        self.assertIn('"FE cls 0" counts from 0', before.stdout)
        self.assertIn('TNZConfigDone "TNZ configuration done" keeps the abbreviation "TNZ"',
                      before.stdout)

        self.run_script(root)
        registers = self.read(root, "data/Registers.txt")
        for name in ('string 1 RDU-DefaultWin "Default window"',
                     'string 2 AutoConfig-FE_Cls_0 "False echo class 1"',
                     'string 3 Echo-Count "Number of echoes"',
                     'EchoInf-EchoAmpl_0 "Echo amplitude 1"',
                     'EchoInf-EchoAmpl_1 "Echo amplitude 2"',
                     # Counted from 1 by the device itself: no Temp0.
                     'Aout-Temp1_HiRange "Temperature 1 high range"'):
            self.assertIn(name, registers)
        self.assertIn('string 1 TNZConfigDone "Near-zone trim configuration done"',
                      self.read(root, "data/Entries.txt"))
        after = subprocess.run(check, capture_output=True, text=True)
        self.assertEqual((after.returncode, after.stdout), (0, ""))

    def test_two_registers_never_share_a_name(self):
        root = self.tree({
            "data/Registers.txt": 'string 1 Echo-DisturbDist_0 "Disturbance distance 1"\n'
                                  'string 2 Echo-DisturbDist_1 "Disturb distance 1"\n'
                                  'string 3 Gauge-Level "Level"\n'
                                  'string 4 Standard-Level "level"\n'
                                  'string 5 Echo-DisturbDist_2 "Disturbance distance 3"\n'
                                  'string 6 BLOCK_NAME_HREG_Gauge "Level"\n',
            "data/Entries.txt": 'string 1 None "None"\nstring 2 Off "None"\n',
        })
        r = subprocess.run([sys.executable, SCRIPT, "check", root], capture_output=True,
                           text=True)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout.splitlines(), [
            'data/Registers.txt: Echo-DisturbDist_0 and Echo-DisturbDist_1 share the name '
            '"Disturb distance 1"',
            'data/Registers.txt: Gauge-Level and Standard-Level share the name "level"'])

    def test_the_shipped_names_pass_the_check(self):
        r = subprocess.run([sys.executable, SCRIPT, "check", os.path.join(HERE, "..")],
                           capture_output=True, text=True)
        self.assertEqual((r.returncode, r.stdout), (0, ""))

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
