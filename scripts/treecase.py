"""The script tests' small source trees: a temporary folder of files written from a table,
removed after the test."""
import os
import tempfile
import unittest


class TreeCase(unittest.TestCase):
    prefix = "tree-"

    def tree(self, files):
        folder = tempfile.TemporaryDirectory(prefix=self.prefix)
        self.addCleanup(folder.cleanup)
        root = folder.name
        for rel, text in files.items():
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        return root
