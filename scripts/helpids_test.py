#!/usr/bin/env python3
"""The screen id list on small source trees: what it finds, what it names, what it refuses."""
import os
import subprocess
import sys
import unittest

from treecase import TreeCase

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "helpids.py")

PAGE = ('DevicePage({"Frm_X", "APPID_X", "APPID_FRMX_TAB_", 3, 1});\n'
        'constexpr const char* kForm = "frm_Y";\n'
        'DevicePage(Frame{kForm, "APPID_Y", "APPID_FRMY_TAB_", 2, 1});\n')
HELP = ('void P::cmd_Help_Click() {\n'
        '    gs_GetHelp("ScreenID_" + std::string(m_frame.name) + std::to_string(CurrentTab() + 1));\n'
        '}\n')
DIALOGS = ('constexpr const char* kName = "dlg_Z";\n'
           'A::A() : FormDialog("Dlg_One", "APPID_ONE", o) {}\n'
           'B::B() : FormDialog("dlg_two", "APPID_TWO", o) {}\n'
           'void Help(const QWidget* form) { gs_GetHelp("ScreenID_" + S(form->objectName())); }\n'
           'void C() { gs_GetHelp(std::string("ScreenID_") + kName + "_Start"); }\n'
           'void D() { gs_GetHelp("ScreenID_Literal"); gs_GetHelp("SCREENID_LITERAL"); }\n'
           'void E() {\n'
           '    w->addTab(a, "A");\n    w->addTab(b, "B");\n'
           '    gs_GetHelp(std::string("ScreenID_") + kName +\n'
           '               std::to_string(w->currentIndex() + 1));\n'
           '}\n')


class HelpIds(TreeCase):
    prefix = "helpids-"

    def run_script(self, *args):
        return subprocess.run([sys.executable, SCRIPT, *args], capture_output=True, text=True)

    def test_ids_are_built_as_the_code_builds_them(self):
        root = self.tree({
            "gdx/pages/page.cpp": PAGE,
            "gdx/pages/devicepage.cpp": HELP,
            "gdx/d/dialogs.cpp": DIALOGS,
            "gdx/d/tests/t.cpp": 'gs_GetHelp("ScreenID_OnlyInATest");\n',
        })
        r = self.run_script("list", root)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(r.stdout.split(), [
            "ScreenID_Dlg_One", "ScreenID_Frm_X1", "ScreenID_Frm_X2", "ScreenID_Frm_X3",
            "ScreenID_Literal", "ScreenID_dlg_Z1", "ScreenID_dlg_Z2", "ScreenID_dlg_Z_Start",
            "ScreenID_dlg_two", "ScreenID_frm_Y1", "ScreenID_frm_Y2"])

    def test_check_names_ids_without_rows_and_rows_without_topics(self):
        root = self.tree({
            "gdx/a.cpp": 'gs_GetHelp("ScreenID_Has"); gs_GetHelp("ScreenID_None");\n',
            "Help/Lookup.txt": "Screen id\tNote\tDevice type\tHelp file\tTopic\n"
                               "screenid_has\t\t*\tH.chm\t1\n"
                               "ScreenID_Gone\t\t*\tH.chm\t2\n",
            "Help/H.chm/1.html": "<html></html>\n",
        })
        r = self.run_script("check", root, os.path.join(root, "Help"))
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertEqual(r.stdout.splitlines()[0], "ScreenID_None has no row in Lookup.txt")
        self.assertIn("Lookup.txt:3: screenid_gone has no topic", r.stdout)
        self.assertNotIn("ScreenID_Has", r.stdout)

    def test_a_part_no_rule_knows_is_refused(self):
        for code in ['gs_GetHelp("ScreenID_" + Lookup(name));\n',
                     'gs_GetHelp("ScreenID_" + kUnset);\n',
                     'gs_GetHelp("ScreenID_X" + std::to_string(t->currentIndex() + 1));\n']:
            with self.subTest(code=code):
                r = self.run_script("list", self.tree({"gdx/b.cpp": code}))
                self.assertEqual(r.returncode, 1, r.stdout)
                self.assertIn("gdx/b.cpp", r.stdout)


if __name__ == "__main__":
    unittest.main()
