#!/usr/bin/python3
"""Second look at a failed sanitizer test pass.

Now and then LeakSanitizer's own stop-the-world helper crashes at process
exit ("Tracer caught signal 11", then "LeakSanitizer has encountered a fatal
error") after every test in the process has passed. That is a fault of the
sanitizer runtime, not a finding: no leak report, no error report. Such tests
are run again, up to twice; every other failure stands as it is.

usage: sanitizer_rerun.py BUILD_DIR JUNIT_XML
Exits 0 when every failure was the runtime's own and passed when run again.
"""
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

RUNTIME_FAULT = "LeakSanitizer has encountered a fatal error"
FINDINGS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "SUMMARY: ")
ATTEMPTS = 2


def failed_tests(junit_text):
    """(name, output) of every test case in CTest's JUnit report that did not pass,
    those that could not run included."""
    root = ElementTree.fromstring(junit_text)
    failed = []
    for case in root.iter("testcase"):
        if case.get("status") in ("run", "disabled"):
            continue
        out = case.find("system-out")
        failed.append((case.get("name"), "" if out is None else out.text or ""))
    return failed


def read_failures(junit):
    """failed_tests of the report at `junit`, or None when it cannot be read."""
    try:
        with open(junit, encoding="utf-8", errors="replace") as f:
            return failed_tests(f.read())
    except (OSError, ElementTree.ParseError) as error:
        print(f"sanitizer pass: no readable test report {junit} ({error})")
        return None


def is_runtime_fault(output):
    """True when the test passed and only the leak checker itself broke down."""
    return (RUNTIME_FAULT in output and "[  PASSED  ]" in output and "[  FAILED  ]" not in output
            and not any(finding in output for finding in FINDINGS))


def ctest_pattern(name):
    return "^" + re.sub(r"([^A-Za-z0-9_ ])", r"\\\1", name) + "$"


def main():
    build_dir, junit = sys.argv[1], sys.argv[2]
    failed = read_failures(junit)
    if failed is None:
        return 1
    if not failed:
        print("sanitizer pass: the report names no failed test")
        return 1
    status = 0
    for name, output in failed:
        if not is_runtime_fault(output):
            print(f"sanitizer pass: {name} failed")
            status = 1
            continue
        for attempt in range(1, ATTEMPTS + 1):
            print(f"sanitizer pass: {name} passed but the leak checker crashed at exit; "
                  f"running it again ({attempt}/{ATTEMPTS})")
            passed, output = run_again(build_dir, name)
            if passed or not is_runtime_fault(output):
                break
        if not passed:
            print(f"sanitizer pass: {name} failed when run again")
            status = 1
    return status


def run_again(build_dir, name):
    """Runs one test by its exact name; (passed, its output)."""
    with tempfile.TemporaryDirectory() as scratch:
        junit = os.path.join(scratch, "rerun.xml")
        run = subprocess.run(["ctest", "--test-dir", build_dir, "--output-on-failure", "--no-tests=error",
                              "--output-junit", junit, "-R", ctest_pattern(name)])
        failed = read_failures(junit) if run.returncode != 0 else []
    return run.returncode == 0, failed[0][1] if failed else ""


if __name__ == "__main__":
    sys.exit(main())
