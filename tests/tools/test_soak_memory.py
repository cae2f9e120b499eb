"""The soak's memory verdict: a step from a mode change (multisampling,
another resolution) is not growth; a creep within one mode is."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import soak  # noqa: E402

PLAIN, SAMPLED = "800x600/0x455", "800x600/0x466"


def grown(samples):
    return [mode for mode, _count, _head, _tail, growth in soak.memory_growth(samples) if growth > soak.ALLOWED_GROWTH]


class MemoryVerdict(unittest.TestCase):
    def test_each_mode_is_judged_against_itself(self):
        flat = [(PLAIN, 151000 + (i % 3) * 300) for i in range(29)]
        step = [(SAMPLED, 162300 + (i % 2) * 200) for i in range(12)]
        creep = [(PLAIN, 150000 + i * 600) for i in range(30)]
        cases = [
            # what a seeded run saw: flat, then multisampling switched on for good
            ("step to another mode", flat + step, []),
            ("modes taking turns", [s for pair in zip(flat, step + flat) for s in pair], []),
            ("creep in one mode", creep, [PLAIN]),
            ("creep hidden among mode changes", [s for pair in zip(creep, step * 3) for s in pair], [PLAIN]),
            ("too few samples to judge", creep[:8], []),
        ]
        for name, samples, expected in cases:
            with self.subTest(name):
                self.assertEqual(grown(samples), expected)


if __name__ == "__main__":
    unittest.main()
