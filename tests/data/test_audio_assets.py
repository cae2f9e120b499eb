#!/usr/bin/python3
"""Checks that the committed sounds are what assets/audio/build.py makes.

One rebuild into a temporary folder is shared by every test. With the same
tool versions as the committed build (assets/audio/toolchain.txt) the files
must match byte for byte; with other versions they must match in the
properties the game depends on. The balance between effects and music,
and the character of the tunes, are checked on the committed files.

Run from the repository root: /usr/bin/python3 tests/data/test_audio_assets.py
"""

import os
import subprocess
import sys
import tempfile
import unittest

import numpy as np

ROOT = os.environ.get("VEXA_SOURCE_DIR") or os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
AUDIO = os.path.join(ROOT, "assets", "audio")
COMMITTED = os.path.join(ROOT, "data", "sounds")
sys.path.insert(0, AUDIO)

import build  # noqa: E402
from encode import decode  # noqa: E402

GAME_EFFECTS = ["hit.ogg", "miss.ogg", "multihit.ogg", "aligned.ogg", "levelup.ogg", "gameoverman.ogg"]
# The menu's own sounds that play over the menu tune and must be heard there.
MENU_SOUNDS = ["clickmenu.ogg", "changemenu.ogg"]
MUSIC = ["menu.ogg", "music/_01 - artofastonishment.ogg", "music/_02 - twanged.ogg", "music/_03 - gorilla.ogg"]
# The mixer's gains at the default volume, 64 of 128: the effects at 64, the
# music at two thirds of that, truncated, 42.
EFFECTS_GAIN_DB = 20 * np.log10(64 / 128)
MUSIC_GAIN_DB = 20 * np.log10(42 / 128)


def ogg_files(folder):
    out = []
    for base, _, names in os.walk(folder):
        out += [os.path.relpath(os.path.join(base, n), folder) for n in names if n.endswith(".ogg")]
    return sorted(out)


def vorbis_vendor(path):
    """The encoder library's vendor string from the Vorbis comment header."""
    with open(path, "rb") as f:
        data = f.read(8192)
    i = data.index(b"\x03vorbis") + 7
    length = int.from_bytes(data[i:i + 4], "little")
    return data[i + 4:i + 4 + length].decode("utf-8", "replace")


def window_rms_db(x, seconds=0.05):
    m = x.mean(axis=1)
    n = int(seconds * 44100)
    k = len(m) // n
    return 20 * np.log10(np.sqrt((m[:k * n].reshape(k, n) ** 2).mean(axis=1)) + 1e-9)


def true_peak_db(x, factor=4, block=1 << 16, margin=256):
    """The largest magnitude at or between samples (4x oversampled by FFT, in
    overlapping blocks): what a resampler or converter will reconstruct."""
    peak = 0.0
    for start in range(0, len(x), block):
        lo, hi = max(0, start - margin), min(len(x), start + block + margin)
        up = np.fft.irfft(np.fft.rfft(x[lo:hi], axis=0), (hi - lo) * factor, axis=0) * factor
        peak = max(peak, np.max(np.abs(up[(start - lo) * factor:(min(len(x), start + block) - lo) * factor])))
    return 20 * np.log10(peak)


def tempo_bpm(x, lo=70.0, hi=180.0):
    """Beat rate from the autocorrelation of the onset strength (positive
    spectral flux in 10 ms frames)."""
    m = x.mean(axis=1)
    hop, win = 441, 1024
    k = (len(m) - win) // hop
    idx = np.arange(win)[None, :] + hop * np.arange(k)[:, None]
    spectra = np.log1p(np.abs(np.fft.rfft(m[idx] * np.hanning(win), axis=1)))
    flux = np.maximum(np.diff(spectra, axis=0), 0.0).sum(axis=1)
    flux -= flux.mean()
    ac = np.fft.irfft(np.abs(np.fft.rfft(flux, 2 * len(flux))) ** 2)[:len(flux)]
    bpm = 60.0 / np.maximum(np.arange(len(ac)) * hop / 44100.0, 1e-9)
    return bpm[np.argmax(np.where((bpm >= lo) & (bpm <= hi), ac, -np.inf))]


def band_db(x, lo, hi):
    m = x.mean(axis=1)
    spectrum = np.abs(np.fft.rfft(m)) ** 2
    f = np.fft.rfftfreq(len(m), 1 / 44100)
    return 10 * np.log10(spectrum[(f >= lo) & (f < hi)].sum() + 1e-12)


class Regeneration(unittest.TestCase):
    """Making every sound again takes minutes of CPU, and finds something only
    when the generator, the sounds or the tools have changed since the last
    build into data/ (which records what it used and made in built.txt). So the
    whole rebuild runs when any of them differs; otherwise three short sounds
    are made again and must come out byte for byte as committed, which keeps
    the generator and encoder themselves honest on every run.
    VEXA_AUDIO_FULL_REBUILD=1 asks for the whole rebuild anyway."""

    QUICK = ["miss", "gameoverman", "drop"]

    @classmethod
    def setUpClass(cls):
        with open(build.TOOLCHAIN_FILE) as f:
            cls.same_tools = f.read() == build.toolchain()
        unchanged = cls.same_tools and build.recorded_digests() == build.digests(os.path.join(ROOT, "data"))
        cls.whole = not unchanged or os.environ.get("VEXA_AUDIO_FULL_REBUILD") == "1"
        cls.tmp = tempfile.TemporaryDirectory(prefix="vexa-audio-test-")
        only = [] if cls.whole else ["--only"] + cls.QUICK
        subprocess.run([sys.executable, os.path.join(AUDIO, "build.py"), cls.tmp.name, "--jobs", "2"] + only,
                       check=True, stdout=subprocess.DEVNULL)
        cls.fresh = os.path.join(cls.tmp.name, "sounds")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_builds_exactly_the_committed_file_set(self):
        # A stale extra file under music/ would become an extra track in the game.
        made = ogg_files(self.fresh) if self.whole else sorted(entry[0] for entry in build.SOUNDS.values())
        self.assertEqual(made, ogg_files(COMMITTED))

    def test_rebuild_matches_committed_files(self):
        rebuilt = ogg_files(self.fresh)
        if not self.whole:
            self.assertEqual(rebuilt, sorted(build.SOUNDS[name][0] for name in self.QUICK))
        for rel in rebuilt:
            with self.subTest(file=rel):
                fresh, kept = os.path.join(self.fresh, rel), os.path.join(COMMITTED, rel)
                if self.same_tools and vorbis_vendor(fresh) == vorbis_vendor(kept):
                    with open(fresh, "rb") as a, open(kept, "rb") as b:
                        self.assertTrue(a.read() == b.read(), "bytes differ")
                    continue
                x, y = decode(fresh), decode(kept)
                self.assertEqual(len(x), len(y))
                rx, ry = 20 * np.log10(np.std(x) + 1e-12), 20 * np.log10(np.std(y) + 1e-12)
                self.assertAlmostEqual(rx, ry, delta=1.0)
                self.assertAlmostEqual(np.max(np.abs(x)), np.max(np.abs(y)), delta=0.05)

    def test_second_build_is_identical_to_first(self):
        # Same tools, same machine: any difference is unseeded randomness.
        with tempfile.TemporaryDirectory(prefix="vexa-audio-test-") as again:
            subprocess.run([sys.executable, os.path.join(AUDIO, "build.py"), again, "--only"] + self.QUICK,
                           check=True, stdout=subprocess.DEVNULL)
            for name in self.QUICK:
                rel = build.SOUNDS[name][0]
                with open(os.path.join(again, "sounds", rel), "rb") as a, \
                        open(os.path.join(self.fresh, rel), "rb") as b:
                    self.assertTrue(a.read() == b.read(), rel)

    def test_the_record_of_the_last_build_names_this_tree(self):
        # After a change to the generator or the sounds, a build into data/
        # (assets/audio/build.py) brings built.txt up to date; a tree whose
        # record is stale has just been rebuilt whole above and must say so.
        if not self.same_tools:
            self.skipTest("other tool versions than the committed build's: the record cannot match")
        self.assertEqual(build.recorded_digests(), build.digests(os.path.join(ROOT, "data")),
                         "assets/audio/built.txt is stale: run /usr/bin/python3 assets/audio/build.py")


class CommittedSounds(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.decoded = {rel: decode(os.path.join(COMMITTED, rel)) for rel in GAME_EFFECTS + MENU_SOUNDS + MUSIC}

    def test_music_sits_at_minus_20_dbfs_at_the_default_volume_without_clipping(self):
        # Measured over the body of each tune, as the mixer plays it at the
        # default volume; the peaks keep their headroom between the samples
        # too, where a player's resampler reconstructs them.
        for tune in MUSIC:
            x = self.decoded[tune]
            body = x[4 * 44100:len(x) - 8 * 44100]
            level = 10 * np.log10(np.mean(body ** 2)) + MUSIC_GAIN_DB
            peak = true_peak_db(x)
            with self.subTest(tune=tune, level=round(level, 2), true_peak=round(peak, 2)):
                self.assertAlmostEqual(level, -20.0, delta=1.0)
                self.assertLessEqual(peak, -1.0)

    def test_effects_stand_out_over_the_music(self):
        # Each effect's loudest moment must clear the music's typical level as
        # the game plays them both, or hits and misses drown in the track:
        # the game's effects over every tune, the menu's over the menu tune.
        cases = [(effect, tune) for tune in MUSIC for effect in GAME_EFFECTS]
        cases += [(effect, MUSIC[0]) for effect in MENU_SOUNDS]
        for effect, tune in cases:
            music_level = np.median(window_rms_db(self.decoded[tune])) + MUSIC_GAIN_DB
            effect_level = window_rms_db(self.decoded[effect]).max() + EFFECTS_GAIN_DB
            with self.subTest(effect=effect, tune=tune, margin=round(effect_level - music_level, 2)):
                self.assertGreater(effect_level, music_level + 3.0)

    def test_music_fills_bass_middle_and_treble(self):
        # A track with a silent band has lost its bass, its harmony or its drums.
        for tune in MUSIC:
            x = self.decoded[tune]
            bands = [band_db(x, 40, 250), band_db(x, 250, 2000), band_db(x, 2000, 10000)]
            with self.subTest(tune=tune, bands=np.round(bands, 1)):
                self.assertLess(max(bands) - min(bands), 30.0)

    def test_game_tracks_get_faster_with_the_difficulty(self):
        tempi = [tempo_bpm(self.decoded[tune]) for tune in MUSIC[1:]]
        for slower, faster in zip(tempi, tempi[1:]):
            with self.subTest(tempi=np.round(tempi, 1)):
                self.assertGreater(faster, slower + 5.0)

    def test_music_is_quieter_in_its_final_second(self):
        # A proper ending rings out; a cut would end at full level.
        for tune in MUSIC:
            r = window_rms_db(self.decoded[tune])
            with self.subTest(tune=tune):
                self.assertLess(r[-20:].max(), np.median(r) - 20.0)


if __name__ == "__main__":
    unittest.main()
