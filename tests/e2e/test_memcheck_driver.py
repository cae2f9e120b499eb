"""The session tools/memcheck.sh plays under valgrind, played here at full
speed so the driver keeps working as the game changes: pointer clicks through
the menus, a hard game run out, the name entry sent to a local score server,
F1 there and back, the window closed with exit status 0."""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.environ.get("VEXA_SOURCE_DIR", os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))


class MemcheckDriver(unittest.TestCase):
    def test_session_plays_through_without_valgrind(self):
        probe = os.environ.get("VEXA_SWAP_COUNTER")
        binary = os.environ.get("VEXA_BINARY", os.path.join(ROOT, "build", "vexa"))
        self.assertTrue(probe and os.path.exists(probe), "VEXA_SWAP_COUNTER names the built frame counter")
        with tempfile.TemporaryDirectory(prefix="vexa-memcheck-") as folder:
            run = subprocess.run([sys.executable, os.path.join(ROOT, "tools", "memcheck_binary.py"), "--binary", binary,
                                  "--probe", probe, "--log", os.path.join(folder, "memcheck.log"), "--no-valgrind"],
                                 capture_output=True, text=True, timeout=600)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertIn("name stored", run.stdout)
        self.assertIn("ended with status 0", run.stdout)


if __name__ == "__main__":
    unittest.main()
