"""How the harness types a name in bursts (Game.type_burst): SDL takes a key
released and pressed again within 2 ms for its key repeat and drops the
release, so no burst may press a key twice; a name that needs one again goes
on in the next burst. Checked against a small US keymap, no X server."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from vexa_harness import burst_keys  # noqa: E402

from Xlib import XK  # noqa: E402

SHIFT_L, SHIFT_R = 50, 62
# keysym -> (keycode, index): index 1 is the shifted level of the key.
KEYMAP = {XK.XK_Shift_L: (SHIFT_L, 0), XK.XK_Shift_R: (SHIFT_R, 0), XK.XK_space: (65, 0),
          XK.XK_apostrophe: (48, 0), XK.XK_at: (11, 1)}
for offset, letter in enumerate("abcdefghijklmnopqrstuvwxyz"):
    KEYMAP[ord(letter)] = (100 + offset, 0)
    KEYMAP[ord(letter.upper())] = (100 + offset, 1)


class UsKeymap:
    def keysym_to_keycode(self, keysym):
        return KEYMAP.get(keysym, (0, 0))[0]

    def keysym_to_keycodes(self, keysym):
        return [KEYMAP[keysym]] if keysym in KEYMAP else []


def code(character):
    return KEYMAP[ord(character)][0]


def typed(bursts):
    """What a game reading the bursts types: (character key, Shift held) per press."""
    out, shifts = [], set()
    for burst in bursts:
        for down, key in burst:
            if key in (SHIFT_L, SHIFT_R):
                (shifts.add if down else shifts.discard)(key)
            elif down:
                out.append((key, bool(shifts)))
    return out


class BurstTyping(unittest.TestCase):
    def test_names_are_typed_whole_and_no_burst_presses_a_key_twice(self):
        cases = (("Ria Vo", 1), ("Jun Bix", 1), ("Kit O'Sol", 2), ("aa", 2), ("Anna", 2), ("@@", 2), ("", 1))
        for name, burst_count in cases:
            with self.subTest(name):
                bursts = burst_keys(UsKeymap(), name)
                self.assertEqual(len(bursts), burst_count)
                self.assertEqual(typed(bursts), [(code(c), c.isupper() or c == "@") for c in name])
                for burst in bursts:
                    presses = [key for down, key in burst if down]
                    self.assertEqual(len(presses), len(set(presses)), "a key pressed twice in %r" % burst)
                    self.assertEqual(sorted(presses), sorted(key for down, key in burst if not down),
                                     "every key let go within its burst")

    def test_capitals_take_the_two_shift_keys_in_turn(self):
        shifts = [key for burst in burst_keys(UsKeymap(), "Ria Vo") for down, key in burst
                  if down and key in (SHIFT_L, SHIFT_R)]
        self.assertEqual(shifts, [SHIFT_L, SHIFT_R])

    def test_a_character_no_key_types_is_refused(self):
        with self.assertRaises(ValueError):
            burst_keys(UsKeymap(), "Ri\u00e5")


if __name__ == "__main__":
    unittest.main()
