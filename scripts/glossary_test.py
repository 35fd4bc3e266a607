#!/usr/bin/env python3
"""The glossary check on small trees: which texts it reads, what it finds and what it lets be."""
import os
import subprocess
import sys
import unittest

from treecase import TreeCase

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "glossary.py")
GLOSSARY = ("vapor\tvapor\tvapours?\n"
            "hold-off distance\thold-off distance\thold off\n"
            "tag not found\tDevice tag not found\t(?<!device )tag not found\n"
            "keep\tHold Off [m]:\n"
            "keep\t=Tag not found\n")


class Glossary(TreeCase):
    prefix = "glossary-"

    def check(self, files):
        root = self.tree({"data/Glossary.txt": GLOSSARY, **files})
        r = subprocess.run([sys.executable, SCRIPT, "check", root], capture_output=True,
                           text=True)
        return r.returncode, r.stdout

    def test_finds_variants_in_every_kind_of_shipped_text(self):
        rc, out = self.check({
            "data/App.txt": 'string 1 A "Vapour pressure"\nstring 2 B "The vapor"\n',
            "data/Help/Lookup.txt": "Screen id\tNote\nS1\tVapours of the tank\n",
            "tools/t/main.cpp": 'Show("Minimum hold off distance");\n',
        })
        self.assertEqual(rc, 1, out)
        self.assertIn('data/App.txt:1: "Vapour" for vapor: write "vapor"', out)
        self.assertIn('data/Help/Lookup.txt:2: "Vapours"', out)
        self.assertIn('tools/t/main.cpp:1: "hold off" for hold-off distance', out)
        self.assertNotIn("App.txt:2", out)

    def test_lets_given_wordings_whole_words_and_tests_be(self):
        rc, out = self.check({
            "data/App.txt": 'string 1 A "Full tank threshold offset"\n'
                            'string 2 B "Tag not found"\n'
                            'string 3 C "Device tag not found"\n'
                            '# a comment about vapour\n',
            "tools/t/extract.cpp": 'Line(out, "Hold Off [m]:\\t" + v);\n',
            "tools/t/tests/t.cpp": 'EXPECT("vapour");\n',
        })
        self.assertEqual((rc, out), (0, ""))
        # A kept whole text keeps only itself.
        rc, out = self.check({"data/App.txt": 'string 1 A "Tag not found in the list"\n'})
        self.assertEqual(rc, 1, out)
        self.assertIn('"Tag not found" for tag not found', out)

    def test_finds_texts_a_tool_shows_from_its_code(self):
        rc, out = self.check({
            "tools/t/main.cpp": 'box.setText("Ready");\n'
                                'QMessageBox::warning(this, AppTitle(), "File does not exist!");\n'
                                'Named(new QLabel(texts::kPort, this), "lblPort");\n'
                                'w.setText(QStringLiteral("  "));\n',
            "tools/t/texts.h": 'inline constexpr char kPort[] = "Port:";\n'
                               'void Show() { box.setText("Ready"); }\n',
            "tools/t/tests/t.cpp": 'w.setText("In a test");\n',
        })
        self.assertEqual(rc, 1, out)
        self.assertIn('tools/t/main.cpp:1: "Ready" is shown from the code', out)
        self.assertIn('tools/t/main.cpp:2: "File does not exist!"', out)
        # An object's name beside a text from texts.h, blanks, texts.h itself and tests are no
        # fault.
        self.assertEqual(out.count("is shown from the code"), 2, out)


if __name__ == "__main__":
    unittest.main()
