"""The game on a real sound server, as on a player's desktop: a private
PulseAudio with a null sink, SDL left to choose its own audio driver. The
menu tune and the effects must arrive at the sink's monitor at their levels,
and a sound server that dies mid-game must leave the game running and ending
cleanly."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))
from vexa_harness import start_from_page0, wait_until  # noqa: E402

from game_case import GameCase  # noqa: E402

from test_play_menus import DEFAULT_SETTINGS  # noqa: E402

SINK = "vexa_null"
RATE = 44100
# Bytes of one second at the monitor: 16-bit stereo.
SECOND = RATE * 4
# The monitor of a sink nobody plays to is digital silence; any sound the
# game makes lies far above this.
HEARD = 1000
QUIET = 64
# Long enough for a busy machine to start a game and mix a few buffers.
ARRIVAL_S = 60
# At the default volume (64 of 128) the mixer plays the music at 42: the
# tunes sit near -20 dBFS RMS at the sink.
MUSIC_RMS_DB = -20.0
MUSIC_RMS_TOLERANCE_DB = 1.5
# The music's peaks at the default volume stay under this level and a hit's
# or a miss's reach over it, so they are never buried in a track.
STAND_OUT_DB = -9.0
# The stretch of the menu tune measured: from its third bar, when the bass
# has come in, for fifteen seconds.
TUNE_FROM_S = 6
TUNE_FOR_S = 15

MUSIC_OFF = DEFAULT_SETTINGS.replace("</settings>", "\t<sfx>\n\t\t<mutemusic>1</mutemusic>\n\t</sfx>\n</settings>")


class SoundServer:
    """A PulseAudio daemon of this test's own: one null sink, a socket in a
    private folder, no D-Bus, no autospawn; and a recorder of its monitor."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="vexa-pulse-")
        self.socket = os.path.join(self.folder, "native")
        config = os.path.join(self.folder, "default.pa")
        with open(config, "w") as f:
            f.write("load-module module-null-sink sink_name=%s rate=%d channels=2\n" % (SINK, RATE))
            f.write("load-module module-native-protocol-unix socket=%s auth-anonymous=1\n" % self.socket)
            f.write("set-default-sink %s\n" % SINK)
        with open(os.path.join(self.folder, "client.conf"), "w") as f:
            f.write("autospawn = no\n")
        self.env = {
            "PULSE_SERVER": "unix:" + self.socket,
            "PULSE_CLIENTCONFIG": os.path.join(self.folder, "client.conf"),
            "PULSE_RUNTIME_PATH": os.path.join(self.folder, "runtime"),
            "PULSE_STATE_PATH": os.path.join(self.folder, "state"),
            "PULSE_COOKIE": os.path.join(self.folder, "cookie"),
        }
        env = dict(os.environ, HOME=self.folder, XDG_RUNTIME_DIR=self.folder, **self.env)
        env.pop("DISPLAY", None)
        self.log = open(os.path.join(self.folder, "pulseaudio.log"), "wb")
        self.daemon = subprocess.Popen(
            ["pulseaudio", "-n", "-F", config, "--daemonize=no", "--exit-idle-time=-1",
             "--use-pid-file=no", "--disable-shm=yes", "--log-target=stderr"],
            env=env, stdout=self.log, stderr=subprocess.STDOUT)
        self.recorder = None
        self.recording = os.path.join(self.folder, "monitor.raw")
        wait_until(self._answers, 30, 0.2, "the sound server to answer")

    def client_env(self):
        env = dict(os.environ, **self.env)
        env["HOME"] = self.folder
        return env

    def _answers(self):
        if self.daemon.poll() is not None:
            raise AssertionError("the sound server ended: %s" % self.read_log())
        return subprocess.run(["pactl", "info"], env=self.client_env(), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=10).returncode == 0

    def read_log(self):
        with open(os.path.join(self.folder, "pulseaudio.log"), "rb") as f:
            return f.read().decode(errors="replace")[-2000:]

    def record(self):
        """Records the sink's monitor as raw 16-bit stereo from now on."""
        out = open(self.recording, "wb")
        self.recorder = subprocess.Popen(
            ["parec", "-d", SINK + ".monitor", "--raw", "--format=s16le", "--rate=%d" % RATE, "--channels=2",
             "--latency-msec=50"], env=self.client_env(), stdout=out, stderr=subprocess.DEVNULL)
        out.close()
        wait_until(lambda: self.recorded() > 0, 30, 0.05, "the monitor to be recorded")

    def recorded(self):
        try:
            return os.path.getsize(self.recording)
        except OSError:
            return 0

    def frames(self, start, end=None):
        """The recorded samples between two byte offsets, shape (n, 2)."""
        with open(self.recording, "rb") as f:
            f.seek(start)
            data = f.read((end - start) if end is not None else -1)
        count = len(data) // 4
        return np.frombuffer(data[: count * 4], dtype="<i2").reshape(count, 2)

    def loudest(self, start, end=None):
        """The largest sample magnitude recorded between two byte offsets."""
        samples = self.frames(start, end)
        return int(np.max(np.abs(samples.astype(np.int32)))) if samples.size else 0

    def first_heard(self, start):
        """The byte offset of the first frame after start louder than HEARD."""
        loud = np.nonzero(np.max(np.abs(self.frames(start).astype(np.int32)), axis=1) > HEARD)[0]
        return start + int(loud[0]) * 4 if loud.size else None

    def levels(self, start, end):
        """RMS and peak in dBFS between two byte offsets. A 10 ms block of
        digital silence is a buffer the sound server did not get in time on
        a busy machine, not part of the sound, and is left out."""
        x = self.frames(start, end) / 32768.0
        blocks = x[: len(x) // 441 * 441].reshape(-1, 441, 2)
        heard = blocks[np.any(blocks != 0.0, axis=(1, 2))]
        rms = 10 * np.log10(np.mean(heard ** 2) + 1e-12) if heard.size else -np.inf
        return rms, 20 * np.log10(np.max(np.abs(x), initial=0.0) + 1e-12)

    def kill(self):
        self.daemon.send_signal(signal.SIGKILL)
        self.daemon.wait(10)

    def stop(self):
        for process in (self.recorder, self.daemon):
            if process is not None and process.poll() is None:
                process.kill()
                process.wait(10)
        self.log.close()
        shutil.rmtree(self.folder, ignore_errors=True)


class DesktopAudio:
    """The private X server, the sound server's address, and no audio driver
    named: SDL picks one as it does on a desktop."""

    def __init__(self, xvfb, sound):
        self.xvfb = xvfb
        self.display = xvfb.display
        self.sound = sound

    def env(self):
        env = self.xvfb.env()
        env.pop("SDL_AUDIODRIVER", None)
        env.update(self.sound.env)
        return env


class SoundServerPlay(GameCase):
    def setUp(self):
        super().setUp()
        self.sound = SoundServer()
        self.addCleanup(self.sound.stop)
        self.game.xvfb = DesktopAudio(self.xvfb, self.sound)
        # Scores go to a port where nothing listens, never out of this machine.
        with open(self.game.path("data/scoreserver.txt"), "w") as f:
            f.write("127.0.0.1:9\n")
        self.sound.record()

    def settings(self, text):
        with open(self.game.path("user.xml"), "w") as f:
            f.write(text)

    def heard_since(self, offset, what):
        """Waits until something loud reaches the monitor after offset."""
        try:
            wait_until(lambda: self.game.process.poll() is None and self.sound.loudest(offset) > HEARD,
                       ARRIVAL_S, 0.2, what)
        except AssertionError as timeout:
            raise AssertionError("%s\n%s" % (timeout, self.what_the_sound_did(offset))) from None
        self.assertIsNone(self.game.process.poll(), "the game ended")

    def what_the_sound_did(self, offset):
        """For a failure's report: whether the monitor kept being recorded,
        the loudest it got, who is still running and what the sound server and
        the game logged, so a lost sound can be told from a lost key press or a
        stalled recorder."""
        recorded = self.sound.recorded()
        lines = ["recorded since: %d bytes (%.1f s), loudest %d (heard above %d)"
                 % (recorded - offset, (recorded - offset) / SECOND, self.sound.loudest(offset), HEARD),
                 "game %s, sound server %s, recorder %s" % tuple(
                     "running" if p is not None and p.poll() is None else "ended"
                     for p in (self.game.process, self.sound.daemon, self.sound.recorder)),
                 "sound server log:", self.sound.read_log()]
        try:
            lines += ["game log:", self.game.read("runtime.log")[-2000:]]
        except OSError:
            pass
        return "\n".join(lines)

    def quiet_stretch(self, seconds=1.0, timeout=ARRIVAL_S):
        """Waits for a stretch of silence at the monitor; the offset where it ends."""
        def silent():
            end = self.sound.recorded()
            start = max(0, end - int(seconds * SECOND))
            return end - start >= int(seconds * SECOND) * 0.9 and self.sound.loudest(start, end) < QUIET and end

        return wait_until(silent, timeout, 0.2, "a quiet moment at the monitor")

    def test_the_menu_tune_reaches_the_sound_server_at_its_level(self):
        self.settings(DEFAULT_SETTINGS)
        start = self.sound.recorded()
        window = self.start_window()
        self.heard_since(start, "the menu tune at the sink's monitor")
        begin = self.sound.first_heard(start) + TUNE_FROM_S * SECOND
        end = begin + TUNE_FOR_S * SECOND
        wait_until(lambda: self.game.process.poll() is not None or self.sound.recorded() >= end,
                   ARRIVAL_S + TUNE_FROM_S + TUNE_FOR_S, 0.5, "%d s of the menu tune" % (TUNE_FROM_S + TUNE_FOR_S))
        self.assertIsNone(self.game.process.poll(), "the game ended")
        rms, peak = self.sound.levels(begin, end)
        sys.stderr.write("menu tune at the default volume: RMS %.1f dBFS, peak %.1f dBFS\n" % (rms, peak))
        self.assertAlmostEqual(rms, MUSIC_RMS_DB, delta=MUSIC_RMS_TOLERANCE_DB)
        self.assertLess(peak, STAND_OUT_DB)
        self.game.close_window(window)
        self.assertEqual(self.game.wait(15), 0)

    def test_effects_arrive_and_a_dying_sound_server_leaves_the_game_running(self):
        self.settings(MUSIC_OFF)
        window = self.start_window()
        self.page_shown(window, "page0")
        # With the music off the menus are silent until an item is highlighted.
        quiet = self.quiet_stretch()
        self.game.press(window, "Down")
        self.heard_since(quiet, "the highlight sound at the sink's monitor")

        start_from_page0(self.game, window, self.pictures, 0)
        quiet = self.quiet_stretch()
        # Left alone, the shapes reach the cube: hits, misses, the cube's click.
        self.heard_since(quiet, "the sounds of a game at the sink's monitor")
        # The first shapes to land stand out over where the music peaks.
        wait_until(lambda: self.game.process.poll() is not None or self.sound.levels(quiet, None)[1] > STAND_OUT_DB,
                   ARRIVAL_S, 0.2, "an effect peaking over %.0f dBFS" % STAND_OUT_DB)
        self.assertIsNone(self.game.process.poll(), "the game ended")
        peak = self.sound.levels(quiet, None)[1]
        sys.stderr.write("the game's effects at the default volume: peak %.1f dBFS\n" % peak)

        self.sound.kill()
        # The game goes on drawing and answering without its sound server.
        drawn = self.game.swaps()
        self.game.frames(30, since=drawn)
        self.game.press(window, "Escape")
        self.game.frames(30)
        self.assertIsNone(self.game.process.poll(), "the game ended with its sound server")
        self.game.close_window(window)
        self.assertEqual(self.game.wait(15), 0, "the game did not end cleanly")
        log = self.game.path("runtime.log")
        if os.path.exists(log):
            self.assertNotIn(b"ERROR", self.game.read("runtime.log", "rb"))


if __name__ == "__main__":
    unittest.main()
