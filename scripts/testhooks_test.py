#!/usr/bin/env python3
"""The test-only hook check on small source trees: what it reports and what it lets pass."""
import os
import unittest

import testhooks
from treecase import TreeCase

CONTEXT = "gdx/core/context.h"
CONTEXT_TEXT = ("struct GdxContext {\n"
                "    std::function<std::string()> ActiveDeviceName = nullptr;\n"
                "    ShellServices Shell;\n"
                "};\n")
SETTER_TEXT = ("// SetMessageHandler(h) installs it.\n"
               "HV_EXPORT MessageHandler SetMessageHandler(MessageHandler handler);\n"
               "MessageHandler SetMessageHandler(MessageHandler handler) { return {}; }\n")


class TestHooks(TreeCase):
    prefix = "testhooks-"

    def check(self, files, reasons=""):
        root = self.tree(dict(files, **{"list.txt": "# comment\n" + reasons}))
        return testhooks.faults(root, os.path.join(root, "list.txt"))

    def test_each_kind_of_hook_against_the_products_wiring(self):
        cases = [
            # what a test sets, what the product holds, reported
            ("Ctx().ActiveDeviceName = [] { return \"T\"; };", "", True),
            ("Ctx().ActiveDeviceName = [] { return \"T\"; };",
             "void Wire() {\n    Ctx().ActiveDeviceName = [] { return Name(); };\n}\n", False),
            ("Ctx().ActiveDeviceName = f;",
             "void Wire(GdxContext& c) {\n    c.ActiveDeviceName = Name;\n}\n", False),
            ("gdx::Ctx().Shell.MsgBox = [](auto...) { return 6; };",
             "void Wire(ShellServices& s) {\n    s.MsgBox = Box;\n}\n", False),
            ("gdx::Ctx().Shell.MsgBox = [](auto...) { return 6; };",
             "// s.MsgBox = Box; is for later\n", True),
            ("auto old = hv::textres::SetMessageHandler([](auto&) { return 1; });", "", True),
            ("auto old = hv::textres::SetMessageHandler([](auto&) { return 1; });",
             "void Start() {\n    hv::textres::SetMessageHandler(Show);\n}\n", False),
            ("bar.QueryLength = [] { return 3; };",
             "struct Bar {\n    std::function<int()> QueryLength;\n};\n", True),
            ("bar.QueryLength = [] { return 3; };",
             "struct Bar {\n    std::function<int()> QueryLength;\n};\n"
             "void Make(Bar* bar) {\n    bar->QueryLength = [] { return 30; };\n}\n", False),
            # a member of the test's own helper, unknown to the product
            ("answer.other = [](QWidget*) { return true; };", "int other = 0;\n", False),
        ]
        for test, product, reported in cases:
            with self.subTest(test=test, product=product):
                found = self.check({CONTEXT: CONTEXT_TEXT, "textres/message.h": SETTER_TEXT,
                                    "gdx/core/tests/t_test.cpp": "void T() {\n    " + test + "\n}\n",
                                    "gdx/core/wire.cpp": product})
                self.assertEqual(bool(found), reported, found)
                if reported:
                    self.assertIn("gdx/core/tests/t_test.cpp:2:", found[0])

    def test_the_list_excuses_a_hook_with_a_reason_only_while_it_is_test_only(self):
        files = {CONTEXT: CONTEXT_TEXT,
                 "testing/fixture.h": "inline void F() { Ctx().ActiveDeviceName = Fake; }\n"}
        self.assertEqual(self.check(files, "ActiveDeviceName\tthe fixture's fake device\n"), [])
        [unreasoned] = self.check(files, "ActiveDeviceName\t\n")
        self.assertIn("names no reason", unreasoned)
        wired = dict(files, **{"gdx/model/user.cpp": "void W() {\n  Ctx().ActiveDeviceName = N;\n}\n"})
        [stale] = self.check(wired, "ActiveDeviceName\tthe fixture's fake device\n")
        self.assertIn("remove its line", stale)


if __name__ == "__main__":
    unittest.main()
