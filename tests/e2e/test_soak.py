"""A minute of seeded random input against the real binary: it must stay
alive and responsive, and its memory must not creep up."""
import os
import random
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import soak  # noqa: E402


class Soak(unittest.TestCase):
    def test_a_minute_of_random_input(self):
        seed = int(os.environ.get("VEXA_SOAK_SEED", random.randrange(1 << 30)))
        seconds = float(os.environ.get("VEXA_SOAK_SECONDS", "60"))
        self.assertEqual(soak.soak(seconds, seed), 0, f"soak failed; replay with VEXA_SOAK_SEED={seed}")


if __name__ == "__main__":
    unittest.main()
