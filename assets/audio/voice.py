"""The game-over voice: espeak-ng says the words, then we make it sound like
an arcade announcer: slower and deeper, driven into grit, given chest and
presence, a slap echo and a hall."""

import os
import subprocess
import tempfile
import wave

import numpy as np

from synth import (SR, chain, convolve, db, fade, highpass, lowpass,
                   normalise_peak, peak_band, reverb, reverb_ir, seconds,
                   spectral)

WORDS = "game over"
ESPEAK = ["espeak-ng", "-v", "en-us", "-s", "105", "-p", "15", "-a", "150"]
SPEED = 0.84


def _speak(text):
    with tempfile.TemporaryDirectory(prefix="vexa-voice-") as tmp:
        path = os.path.join(tmp, "voice.wav")
        subprocess.run(ESPEAK + ["-w", path, text], check=True)
        with wave.open(path, "rb") as w:
            rate = w.getframerate()
            x = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2") / 32768.0
    return x, rate


def gameoverman(rng):
    x, rate = _speak(WORDS)
    loud = np.nonzero(np.abs(x) > 0.02 * np.max(np.abs(x)))[0]
    x = x[max(0, loud[0] - rate // 100):loud[-1] + rate // 50]
    # Play back slower than spoken: pitch and formants drop together, which
    # gives the big, heavy announcer rather than a chipmunk or a robot.
    step = rate / SR * SPEED
    pos = np.arange(0.0, len(x) - 1, step)
    y = np.interp(pos, np.arange(len(x)), x)
    y = spectral(y, lowpass(7000, 4))
    y = y / np.max(np.abs(y))
    grit = np.tanh(5.0 * y) / np.tanh(5.0)
    y = 0.7 * y + 0.3 * grit
    y = spectral(y, chain(highpass(70, 2), peak_band(160, 0.8, 1.8), peak_band(2600, 0.7, 1.7), lowpass(8000, 2)))
    tail = seconds(0.7)
    y = np.concatenate([y, np.zeros(tail)])
    slap = np.zeros(seconds(0.09) + 1)
    slap[0], slap[-1] = 1.0, db(-14)
    y = convolve(y, slap)[:len(y)]
    wet = reverb(y, reverb_ir(1.2, 0.35, rng, damping=2500))[:len(y)]
    out = np.stack([y, y], axis=1) + wet * db(-12)
    out = np.concatenate([np.zeros((seconds(0.006), 2)), fade(out, 0.003, 0.25)])
    return normalise_peak(out, -1.0)
