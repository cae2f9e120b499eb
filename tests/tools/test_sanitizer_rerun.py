"""The sanitizer pass's second look runs again only tests that passed while the
leak checker itself crashed at exit, and lets every real finding fail. Each case
is a one-test CTest project whose test prints a scripted output per run."""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.environ.get("VEXA_SOURCE_DIR", os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
SCRIPT = os.path.join(ROOT, "tools", "sanitizer_rerun.py")

PASSED = "[  PASSED  ] 1 test."
TRACER = "Tracer caught signal 11: addr=0x9f0\n==1==LeakSanitizer has encountered a fatal error."
LEAK = "==1==ERROR: LeakSanitizer: detected memory leaks\nSUMMARY: AddressSanitizer: 24 byte(s) leaked"
FAILED = "[  FAILED  ] 1 test, listed below:"

# What each run of the test prints and whether it exits 0, run by run.
OK, FAULT, FOUND_LEAK, TEST_FAILED = (PASSED, 0), (PASSED + "\n" + TRACER, 1), (PASSED + "\n" + LEAK, 1), (FAILED, 1)


def fake_project(folder, runs, extra=""):
    """A CTest project with one test that plays `runs` in turn, counting its runs in a file,
    and the `extra` lines of CTestTestfile.cmake."""
    script = os.path.join(folder, "step.py")
    with open(script, "w") as f:
        f.write(f"""import sys
runs = {runs!r}
count_file = {os.path.join(folder, 'count')!r}
try:
    n = int(open(count_file).read())
except OSError:
    n = 0
open(count_file, "w").write(str(n + 1))
text, code = runs[min(n, len(runs) - 1)]
print(text)
sys.exit(code)
""")
    name = "Suite/Case.Test/0  # GetParam() = data/x.ogg"
    with open(os.path.join(folder, "CTestTestfile.cmake"), "w") as f:
        f.write(f'add_test("{name}" "{sys.executable}" "{script}")\n{extra}')


def runs_made(folder):
    with open(os.path.join(folder, "count")) as f:
        return int(f.read())


class SanitizerRerun(unittest.TestCase):
    def test_only_the_leak_checkers_own_crash_is_run_again(self):
        missing = 'add_test("Gone.Test" "/nonexistent/test_binary")\n'
        cases = [
            ("crash once, then pass", [FAULT, OK], "", 0, 2),
            ("crash at every run", [FAULT], "", 1, 3),
            ("crash, then a real failure", [FAULT, TEST_FAILED], "", 1, 2),
            ("a leak found", [FOUND_LEAK], "", 1, 1),
            ("a failed test", [TEST_FAILED], "", 1, 1),
            ("crash once beside a test that cannot run", [FAULT, OK], missing, 1, 2),
        ]
        for title, runs, extra, status, count in cases:
            with self.subTest(title), tempfile.TemporaryDirectory(prefix="vexa-rerun-") as folder:
                fake_project(folder, runs, extra)
                junit = os.path.join(folder, "report.xml")
                first = subprocess.run(["ctest", "--test-dir", folder, "--output-junit", junit],
                                       capture_output=True, text=True)
                self.assertNotEqual(first.returncode, 0, first.stdout)
                second = subprocess.run([sys.executable, SCRIPT, folder, junit], capture_output=True, text=True,
                                        timeout=120)
                self.assertEqual(second.returncode, status, second.stdout + second.stderr)
                self.assertEqual(runs_made(folder), count, second.stdout)

    def test_a_missing_or_empty_report_fails(self):
        with tempfile.TemporaryDirectory(prefix="vexa-rerun-") as folder:
            empty = os.path.join(folder, "empty.xml")
            with open(empty, "w") as f:
                f.write('<?xml version="1.0"?><testsuite tests="0"></testsuite>')
            for report in (os.path.join(folder, "missing.xml"), empty):
                run = subprocess.run([sys.executable, SCRIPT, folder, report], capture_output=True, text=True)
                self.assertEqual(run.returncode, 1, run.stdout)


if __name__ == "__main__":
    unittest.main()
