"""The score server's systemd unit, read offline: systemd's own security
analysis rates it low, it comes up after a local PostgreSQL without needing
one, keeps retrying while the database is not there, and its command line
holds nothing secret."""
import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from unit_file import exec_start, last, read_unit, words  # noqa: E402

SOURCE_DIR = os.environ.get("VEXA_SOURCE_DIR") or os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__))))
UNIT = os.path.join(SOURCE_DIR, "server", "vexa-scores.service")
# systemd-analyze's scale: 0 is fully locked down, 10 is unprotected; 2.0 and below reads "OK".
MOST_EXPOSURE = 2.0


def seconds(text):
    """A systemd time span ("5s", "500ms", "1min", "3") in seconds."""
    units = {"ms": 0.001, "s": 1, "sec": 1, "min": 60, "m": 60, "h": 3600}
    total = 0.0
    for number, unit in re.findall(r"(\d+(?:\.\d+)?)\s*([a-z]*)", text):
        total += float(number) * units[unit or "s"]
    return total


class ServiceUnit(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.unit = read_unit(UNIT)

    def test_security_analysis_rates_the_unit_at_most_2(self):
        run = subprocess.run(["systemd-analyze", "security", "--offline=yes", "--no-pager", UNIT],
                             capture_output=True, text=True)
        match = re.search(r"Overall exposure level for vexa-scores\.service: (\d+\.\d+)", run.stdout)
        self.assertIsNotNone(match, run.stdout + run.stderr)
        self.assertLessEqual(float(match.group(1)), MOST_EXPOSURE, run.stdout)

    def test_ordered_after_postgresql_wanted_not_required(self):
        self.assertIn("postgresql.service", words(self.unit, "Unit", "After"))
        self.assertIn("postgresql.service", words(self.unit, "Unit", "Wants"))
        for hard in ("Requires", "Requisite", "BindsTo", "PartOf"):
            self.assertNotIn("postgresql.service", words(self.unit, "Unit", hard), hard)

    def test_a_failed_start_is_retried_without_giving_up(self):
        self.assertIn(last(self.unit, "Service", "Restart"), ("on-failure", "always"))
        # systemd's default pause is 100 ms: a database that is down would be hammered.
        self.assertGreaterEqual(seconds(last(self.unit, "Service", "RestartSec", "100ms")), 1)
        # systemd's default start limit (5 starts in 10 s) would give up on a database down for longer.
        self.assertEqual(seconds(last(self.unit, "Unit", "StartLimitIntervalSec", "10s")), 0)

    def test_runs_as_its_own_user_with_no_secret_on_the_command_line(self):
        self.assertEqual(last(self.unit, "Service", "User"), "vexa-scores")
        self.assertEqual(last(self.unit, "Service", "StateDirectory"), "vexa-scores")
        argv = exec_start(self.unit)
        self.assertEqual(argv[0], "/usr/bin/vexa-scores")
        for word in argv:
            self.assertNotRegex(word, r"(?i)password(?!-file)|://[^/@]*:[^/@]*@", word)
        self.assertEqual(self.unit["Service"].get("Environment", []), [])


if __name__ == "__main__":
    unittest.main()
