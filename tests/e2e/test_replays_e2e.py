"""Every game is recorded: the real binary plays a Hard game to the name
entry, leaves its replay in replays/, and `vexa --verify` on that file
reproduces the score the table stored; the same file with one frame's time
changed is not reproduced, and a cut or random file cannot be read."""
import glob
import os
import random
import re
import struct
import subprocess
import sys
import time
import unittest
import zlib

sys.path.insert(0, os.path.dirname(__file__))
from vexa_harness import start_from_page0  # noqa: E402

from game_case import GameCase, enter_name  # noqa: E402
from test_scores_e2e import DEFAULTS, HARD, scores_xml  # noqa: E402

NAME = "Ida"
ENTRY_TIMEOUT_S = 120
VERIFY_TIMEOUT_S = 60
WATCH_TIMEOUT_S = 60  # the Hard replay lasts 12 s, its game-over sign 10
TOKEN_LENGTH_AT = 44  # the seed token's length, then the counts (docs/replay-format.md)


def with_one_frame_longer(data):
    """The replay with the first frame that keeps its predecessor's time made a
    millisecond longer (its time code 0 becomes 1), everything else as it was
    and the lengths and checksum made right, so only the re-play can tell."""
    token = struct.unpack_from("<H", data, TOKEN_LENGTH_AT)[0]
    counts_at = TOKEN_LENGTH_AT + 2 + token
    frames, changes, checkpoints, inflated, compressed = struct.unpack_from("<5I", data, counts_at)
    stream_at = counts_at + 20
    body = bytearray(zlib.decompress(data[stream_at:stream_at + compressed]))
    assert len(body) == inflated
    for i in range(1, frames):
        byte, shift = i // 4, 2 * (i % 4)
        if (body[byte] >> shift) & 3 == 0:
            body[byte] |= 1 << shift
            break
    else:
        raise AssertionError("no frame kept its predecessor's time")
    packed = zlib.compress(bytes(body), 9)
    head = bytearray(data[:stream_at])
    struct.pack_into("<I", head, counts_at + 16, len(packed))
    tail = data[stream_at + compressed:-4]
    out = bytes(head) + packed + tail
    return out + struct.pack("<I", zlib.crc32(out) & 0xFFFFFFFF)


class ReplaysOfTheRealGame(GameCase):
    def verify(self, path):
        done = subprocess.run([self.game.path("vexa"), "--verify", path], cwd="/", capture_output=True, text=True,
                              timeout=VERIFY_TIMEOUT_S)
        return done.returncode, done.stdout + done.stderr

    def test_a_hard_game_is_recorded_and_its_replay_reproduces_the_stored_score(self):
        with open(self.game.path("data/scoreserver.txt"), "w") as f:
            f.write("127.0.0.1:9\n")  # nobody listens: the score stays local
        with open(self.game.path("scores.xml"), "w") as f:
            f.write(scores_xml([DEFAULTS, DEFAULTS, HARD]))  # any score of a lost game makes the hard list
        window = self.start_window()
        start_from_page0(self.game, window, self.pictures, 2)  # hard
        self.assertTrue(enter_name(self.game, window, NAME, time.time() + ENTRY_TIMEOUT_S), "no name entry")
        score = int(re.search(r"<name>%s</name>\s*<score>(-?\d+)</score>" % NAME, self.game.read("scores.xml")).group(1))

        replays = glob.glob(self.game.path("replays/*-hard-*.vexareplay"))
        self.assertEqual(len(replays), 1, os.listdir(self.game.path(".")))
        replay = replays[0]
        self.assertTrue(os.path.basename(replay).endswith("-hard-%d.vexareplay" % score), replay)

        status, said = self.verify(replay)
        self.assertEqual(status, 0, said)
        self.assertIn("score %d," % score, said)

        with open(replay, "rb") as f:
            data = f.read()
        changed = self.game.path("changed.vexareplay")
        with open(changed, "wb") as f:
            f.write(with_one_frame_longer(data))
        status, said = self.verify(changed)
        self.assertEqual(status, 1, said)
        self.assertIn("not reproduced", said)

        rng = random.Random(20270104)
        for name, bytes_ in (("cut", data[:len(data) // 2]), ("random", bytes(rng.randrange(256) for _ in range(4096))),
                             ("empty", b"")):
            path = self.game.path(name + ".vexareplay")
            with open(path, "wb") as f:
                f.write(bytes_)
            status, said = self.verify(path)
            self.assertEqual(status, 2, "%s: %s" % (name, said))
        status, said = self.verify(self.game.path("missing.vexareplay"))
        self.assertEqual(status, 2, said)

        self.game.close_window(window)
        self.assertEqual(self.game.wait(10), 0)


    def test_a_replay_is_watched_to_its_end_or_until_escape(self):
        golden = os.path.join(os.environ.get("VEXA_SOURCE_DIR", "."), "tests", "data", "replays")
        # The lost Hard game: played to its end and the game-over sign, then the program ends by itself.
        self.game.start("--replay", os.path.join(golden, "hard.vexareplay"))
        window = self.game.main_window()
        self.game.frames(30)
        self.assertEqual(self.game.wait(WATCH_TIMEOUT_S), 0)
        # The Easy one is left with Escape.
        self.game.start("--replay", os.path.join(golden, "easy.vexareplay"))
        window = self.game.main_window()
        self.game.frames(30)
        self.game.press(window, "Escape")
        self.assertEqual(self.game.wait(10), 0)
        self.assertFalse(glob.glob(self.game.path("replays/*")), "a watched game is not recorded again")


if __name__ == "__main__":
    unittest.main()
