#!/usr/bin/env python3
"""The layer check on small source trees: which includes it refuses and which it lets pass."""
import os
import subprocess
import sys
import unittest

import layers
from treecase import TreeCase

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "layers.py")


class Layers(TreeCase):
    prefix = "layers-"

    def check(self, files):
        return layers.faults(self.tree(files), {"QLabel"})

    def test_each_include_against_its_row(self):
        cases = [
            # file, include, refused
            ("gdx/shell/main.cpp", '"gdx/pages/tank/tank.h"', False),
            ("gdx/pages/page.cpp", '"gdx/echo/echowindow.h"', False),
            ("gdx/pages/page.cpp", '"gdx/shell/mdi_gdx.h"', True),
            ("gdx/echo/w.cpp", '"gdx/pages/pagekit.h"', True),
            ("gdx/reports/r.cpp", '"gdx/echo/echowindow.h"', True),
            ("gdx/comm/c.cpp", '"gdx/reports/log.h"', True),
            ("gdx/binding/b.cpp", '"gdx/comm/search.h"', True),
            ("gdx/binding/b.cpp", '"gdx/core/ui/forms.h"', False),
            ("gdx/model/m.cpp", '"gdx/binding/binding.h"', True),
            ("gdx/model/m.cpp", '"gdx/core/ui/forms.h"', True),
            ("gdx/model/m.cpp", '"linkhub/objects.h"', False),
            ("gdx/model/m.cpp", '"servers/common/program_file.h"', False),
            ("gdx/model/m.cpp", '"servers/framework/transaction.h"', True),
            ("gdx/model/m.cpp", '"controls/widgetpack/textbox.h"', True),
            ("gdx/model/m.cpp", "<QLabel>", True),
            ("gdx/model/m.cpp", "<QtWidgets/QLabel>", True),
            ("gdx/model/m.cpp", "<QString>", False),
            ("gdx/core/ui/forms.cpp", '"gdx/model/videvice.h"', True),
            ("gdx/core/ui/forms.cpp", "<QLabel>", False),
            ("gdx/core/settings.cpp", '"gdx/core/ui/forms.h"', True),
            ("gdx/core/settings.cpp", "<QLabel>", True),
            ("gdx/pages/page.cpp", '"linkhub/objects.h"', True),
            ("gdx/pages/page.cpp", '"servers/common/program_file.h"', True),
            ("gdx/pages/page.cpp", '"controls/widgetpack/textbox.h"', False),
            ("linkhub/device.cpp", '"servers/common/program_file.h"', False),
            ("linkhub/device.cpp", '"servers/kvrapi/interfaces.h"', False),
            ("linkhub/device.cpp", '"servers/framework/transaction.h"', True),
            ("linkhub/device.cpp", '"gdx/model/videvice.h"', True),
            ("linkhub/device.cpp", "<QLabel>", True),
            ("linkhub/tests/t.cpp", '"servers/framework/transaction.h"', False),
            ("controls/widgetpack/w.cpp", '"gdx/core/language.h"', True),
            ("controls/widgetpack/w.cpp", '"linkhub/objects.h"', True),
            ("platform/forms/f.cpp", '"gdx/core/ui/forms.h"', True),
            # tests may drive the program through its main window and talk to the devices
            ("gdx/pages/tank/tests/t.cpp", '"gdx/shell/mdi_gdx.h"', False),
            ("gdx/pages/tank/tests/t.cpp", '"linkhub/objects.h"', False),
            ("gdx/model/tests/t.cpp", '"gdx/pages/pagekit.h"', True),
            ("gdx/core/tests/t.cpp", "<QLabel>", True),
        ]
        for rel, target, refused in cases:
            with self.subTest(rel=rel, target=target):
                found = self.check({rel: f"// x\n#include {target}\n"})
                self.assertEqual(len(found), 1 if refused else 0, found)
                if refused:
                    self.assertTrue(found[0].startswith(f"{rel}:2:"), found)

    def test_only_the_model_calls_the_clients_objects(self):
        call = "void F() { d->SMDevice()->Connect(); u.SMApp ( ); }\n"
        for rel, calls in [("gdx/pages/p.cpp", 2), ("gdx/comm/c.cpp", 2), ("gdx/model/m.cpp", 0),
                           ("gdx/pages/tests/t.cpp", 0)]:
            with self.subTest(rel=rel):
                found = self.check({rel: "// x\n" + call})
                self.assertEqual(len(found), calls, found)
                self.assertTrue(all(f.startswith(f"{rel}:2:") for f in found), found)

    def test_a_deeper_row_owns_its_files(self):
        # core/ui's file is judged by core/ui's row, not by core's, and once.
        found = self.check({"gdx/core/ui/a.cpp": "#include <QLabel>\n",
                            "gdx/core/b.cpp": "#include <QLabel>\n"})
        self.assertEqual(found, ["gdx/core/b.cpp:1: gdx/core holds no widgets but includes "
                                 "<QLabel>"])

    def test_the_command_fails_on_a_fault_and_names_widget_headers_from_qt(self):
        root = self.tree({"gdx/model/m.cpp": "#include <QLabel>\n", "qt/QLabel": ""})
        run = lambda *a: subprocess.run([sys.executable, SCRIPT, *a], capture_output=True,
                                        text=True)
        self.assertEqual(run("check", root).returncode, 0)  # no Qt folder: no header known
        bad = run("check", root, os.path.join(root, "qt"))
        self.assertEqual(bad.returncode, 1)
        self.assertIn("gdx/model/m.cpp:1:", bad.stdout)
        self.assertEqual(run().returncode, 2)


if __name__ == "__main__":
    unittest.main()
