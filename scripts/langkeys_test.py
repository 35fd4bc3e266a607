#!/usr/bin/env python3
"""The key list on small source trees: what it finds, what it names, what it refuses."""
import os
import subprocess
import sys
import unittest

from treecase import TreeCase

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "langkeys.py")


class LangKeys(TreeCase):
    prefix = "langkeys-"

    def run_script(self, *args):
        return subprocess.run([sys.executable, SCRIPT, *args], capture_output=True, text=True)

    def test_names_missing_and_unused_texts(self):
        root = self.tree({
            "gdx/a.cpp": 'AppText("APPID_SHOWN"); AppQ(" APPID_PADDED "); Q("APPID_LATE");\n'
                         'AppText("APPID_TITLE") + name;\n',
            "gdx/tests/t.cpp": 'AppText("APPID_ONLY_IN_A_TEST");\n',
            "data/App.txt": 'string 1 APPID_SHOWN "Shown"\nstring 2 APPID_TITLE "Title"\n'
                            'string 3 APPID_GONE "Gone"\nstring 4 APPID_PADDED "Padded"\n',
        })
        r = self.run_script("check", root, os.path.join(root, "data/App.txt"))
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertIn("no text for APPID_LATE", r.stdout)
        self.assertIn("a text for APPID_GONE, which nothing asks for", r.stdout)
        self.assertNotIn("APPID_ONLY_IN_A_TEST", r.stdout)
        self.assertNotIn("APPID_TITLE", r.stdout)  # a text followed by a value is one key
        self.assertNotIn("APPID_PADDED", r.stdout)

    def test_every_prefix_in_capitals_is_a_key_unless_named_otherwise(self):
        root = self.tree({
            "gdx/a.cpp": 'Warn("APPD_FORM_INTEGER"); Box("ADDID_OFFLINE"); atom("WM_PROTOCOLS");\n'
                         'Find("Frm_Name"); Get("VCM_Spherical");\n',
            "data/App.txt": 'string 1 ADDID_OFFLINE "Off line"\n',
        })
        r = self.run_script("check", root, os.path.join(root, "data/App.txt"))
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertIn("no text for APPD_FORM_INTEGER", r.stdout)
        self.assertIn("1 without a text, 0 texts unused", r.stdout)

    def test_texts_joined_without_a_blank_or_ending_in_a_colon_before_nothing(self):
        root = self.tree({
            "gdx/a.cpp": 'AppText("APPID_TYPE") + box->Entry(n);\n'
                         'AppText("APPID_TYPE") + (x ? " 1" : "");\n'
                         'AppText("APPID_TYPE") + kCrLf + AppText("APPID_SPACED") + name;\n'
                         'AppText("APPID_TYPE") + "None";\n'
                         'AppText("APPID_SPACED") + Q(AppText("APPID_TYPE"));\n'
                         'gs_AddInfoMessage(AppText("APPID_LOCKED"));\n'
                         'gs_AddInfoMessage(AppText("APPID_LOCKED") + " " + name);\n',
            "data/App.txt": 'string 1 APPID_TYPE "reflector type"\n'
                            'string 2 APPID_SPACED "Device connected: "\n'
                            'string 3 APPID_LOCKED "The configuration is locked:"\n',
        })
        r = self.run_script("joins", root, os.path.join(root, "data/App.txt"))
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        faults = r.stdout.splitlines()
        self.assertEqual([f.split(":")[1] for f in faults], ["1", "4", "6"], r.stdout)
        self.assertIn("APPID_LOCKED", faults[2])

    def test_a_key_with_small_letters_is_refused(self):
        root = self.tree({
            "gdx/a.cpp": 'AppText("APPID_SHOWN");\n',
            "data/App.txt": 'string 1 APPID_SHOWN "Shown"\nstring 2 APPID_SHOWn "Lost"\n',
        })
        r = self.run_script("check", root, os.path.join(root, "data/App.txt"))
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertIn("App.txt:2: the key APPID_SHOWn has small letters", r.stdout)

    def test_families_take_their_members_from_the_code(self):
        root = self.tree({
            "gdx/page.cpp": 'DevicePage({"Frm_X", "APPID_X", "APPID_FRMX_TAB_", 3, 1});\n'
                            'Tabs[1] = {"APPID_OWN_TAB", {}};\n',
        })
        r = self.run_script("list", root)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.split(),
                         ["APPID_FRMX_TAB_0", "APPID_FRMX_TAB_2", "APPID_OWN_TAB", "APPID_X"])

    def test_an_unknown_stem_is_refused_with_its_place(self):
        root = self.tree({"gdx/b.cpp": '\nAppQ("APPID_NEWFAMILY_" + std::to_string(n));\n'})
        r = self.run_script("list", root)
        self.assertEqual(r.returncode, 2)
        self.assertIn("gdx/b.cpp:2: the key stem APPID_NEWFAMILY_ belongs to no family", r.stderr)

    def test_registers_of_the_device_descriptions_need_names(self):
        root = self.tree({
            "data/x2A0.ini": "[HREG]\nHREG_Entry0=0,Gauge-Span,7,WORD,0,0,9,mm,\n"
                             "[IREG]\nIREG_Entry0=0,Gauge-Level,0,INT,mm,\n",
            "data/Registers.txt": 'string 1 Gauge-Span "Span"\nstring 2 BLOCK_NAME_HREG_Gauge "G"\n',
        })
        r = self.run_script("registers", root, os.path.join(root, "data/Registers.txt"))
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout.strip(), "no text for the register Gauge-Level")


if __name__ == "__main__":
    unittest.main()
