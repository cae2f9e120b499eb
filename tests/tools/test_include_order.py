"""The modules of src/ include each other only as docs/ARCHITECTURE.md's table
says: the tree keeps to it, and a planted include against it fails the
check with the file and the include named."""
import os
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.environ.get("VEXA_SOURCE_DIR", os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
CHECK = os.path.join(ROOT, "tools", "check_includes.py")


def check(root):
    done = subprocess.run(["/usr/bin/python3", CHECK, root], capture_output=True, text=True, timeout=60)
    return done.returncode, done.stdout + done.stderr


class IncludeOrder(unittest.TestCase):
    def test_the_tree_keeps_to_the_table(self):
        status, said = check(ROOT)
        self.assertEqual(status, 0, said)

    def test_a_planted_include_is_named(self):
        cases = [
            ("src/game/Game.cpp", '#include "app/MainLoop.h"\n', "src/game/Game.cpp:1: game may not include app"),
            ("src/input/Controls.cpp", '#include "menu/World.h"\n', "src/input/Controls.cpp:1: input may not include menu"),
            ("src/platform/Workers.h", '  #  include "xml/Xml.h"\n', "src/platform/Workers.h:1: platform may not include xml"),
        ]
        for path, include, expected in cases:
            with self.subTest(path), tempfile.TemporaryDirectory() as tree:
                shutil.copytree(os.path.join(ROOT, "src"), os.path.join(tree, "src"))
                os.makedirs(os.path.join(tree, "docs"))
                shutil.copy2(os.path.join(ROOT, "docs", "ARCHITECTURE.md"), os.path.join(tree, "docs"))
                with open(os.path.join(tree, path)) as f:
                    text = f.read()
                with open(os.path.join(tree, path), "w") as f:
                    f.write(include + text)
                status, said = check(tree)
                self.assertEqual(status, 1, said)
                self.assertIn(expected, said)
                self.assertIn(include.strip(), said)


if __name__ == "__main__":
    unittest.main()
