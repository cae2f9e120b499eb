"""The real game where no swap interval is granted (Mesa's llvmpipe on Xvfb,
and vblank_mode=0 besides): it draws no more frames than the display shows
(the rate X tells, else 60 a second), counted by the frame counter the
harness preloads; with --no-frame-cap or VEXA_NO_FRAME_CAP=1 it draws as
fast as it can, as it used to."""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from vexa_harness import Game, refresh_rate  # noqa: E402

from game_case import GameCase  # noqa: E402

# Where X tells no refresh rate (Xvfb), the game keeps to this one.
DEFAULT_RATE = 60.0
MEASURE_S = 3.0
# A frame that starts late is not made up for, so the rate stays at or
# under the display's; the margin is for the clocks of the counter's reader.
MARGIN = 1.10


class FrameCap(GameCase):
    def frame_rate(self, args=()):
        """Frames a second of a fresh game resting in its main menu."""
        self.game.stop()
        self.game = Game(self.xvfb)
        self.game.start(*args)
        window = self.game.main_window()
        self.game.focus(window)
        self.game.point(window, 20, 20)
        self.page_shown(window, "page0")
        first, start = self.game.swaps(), time.time()
        time.sleep(MEASURE_S)
        return (self.game.swaps() - first) / (time.time() - start)

    def test_no_more_frames_than_the_display_shows(self):
        os.environ["vblank_mode"] = "0"  # Mesa's drivers then ignore the swap interval
        self.addCleanup(os.environ.pop, "vblank_mode", None)
        limit = (refresh_rate(self.xvfb.display) or DEFAULT_RATE) * MARGIN
        capped = self.frame_rate()
        self.assertLessEqual(capped, limit, "frames a second with the cap")
        uncapped = {}
        for name, args, variable in (("--no-frame-cap", ["--no-frame-cap"], None),
                                     ("VEXA_NO_FRAME_CAP=1", [], "1")):
            if variable:
                os.environ["VEXA_NO_FRAME_CAP"] = variable
            try:
                uncapped[name] = self.frame_rate(args)
            finally:
                os.environ.pop("VEXA_NO_FRAME_CAP", None)
        rates = "frames a second: capped %.1f, limit %.1f; uncapped %s" % (
            capped, limit, ", ".join("%s %.1f" % item for item in uncapped.items()))
        print(rates)
        if min(uncapped.values()) <= limit:
            self.skipTest("this machine draws no faster than the display uncapped, so the cap could not show: "
                          + rates)


if __name__ == "__main__":
    unittest.main()
