"""Writing 16-bit WAV, encoding Ogg Vorbis with a fixed stream serial, and
decoding back to check what the game will actually hear."""

import os
import subprocess
import tempfile
import wave

import numpy as np

from synth import SR, db, limiter_gain, stereo

QUALITY = 4
CEILING_DB = -1.0


def write_wav(path, x):
    x = stereo(np.asarray(x, dtype=float))
    pcm = np.round(np.clip(x, -1.0, 1.0) * 32767.0).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(SR)
        w.writeframes(pcm.tobytes())


def decode(path):
    """Decoded samples of an Ogg file as floats, shape (n, 2)."""
    raw = subprocess.run(["oggdec", "--quiet", "--raw", "--output", "-", path],
                         check=True, stdout=subprocess.PIPE).stdout
    return np.frombuffer(raw, dtype="<i2").reshape(-1, 2) / 32768.0


def true_level(y, factor=4, block=1 << 16, margin=256):
    """Per frame, the largest magnitude of either channel at or between its
    samples (4x oversampled): what a player's resampler or converter will
    reconstruct. Blocks overlap by a margin so their edges do not ring."""
    out = np.empty(len(y))
    for start in range(0, len(y), block):
        lo, hi = max(0, start - margin), min(len(y), start + block + margin)
        end = min(len(y), start + block)
        up = np.fft.irfft(np.fft.rfft(y[lo:hi], axis=0), (hi - lo) * factor, axis=0) * factor
        part = np.abs(up[(start - lo) * factor:(end - lo) * factor]).reshape(end - start, factor, -1)
        out[start:end] = part.max(axis=(1, 2))
    return np.maximum(out, np.max(np.abs(y), axis=1))


def encode(x, path, serial, quality=QUALITY):
    """Encode x to path; where lossy coding pushed a peak (at or between
    samples) over the ceiling, turn x down around those peaks (a limiter's
    smooth gain, led by the decoded level) and encode again. Deterministic,
    so it converges the same way every time; only the few overshooting
    attacks get quieter, not the whole sound."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    x = stereo(np.asarray(x, dtype=float))
    with tempfile.TemporaryDirectory(prefix="vexa-audio-") as tmp:
        wav = os.path.join(tmp, "in.wav")
        for _ in range(6):
            write_wav(wav, x)
            subprocess.run(["oggenc", "--quiet", "-q", str(quality), "-s", str(serial),
                            "-o", path, wav], check=True)
            y = decode(path)
            if len(y) != len(x):
                raise RuntimeError("%s decodes to %d frames, not %d" % (path, len(y), len(x)))
            level = true_level(y)
            if np.max(level) <= db(CEILING_DB - 0.1):
                return
            x = x * limiter_gain(level, CEILING_DB - 0.3)[:, None]
    raise RuntimeError("could not bring %s under the peak ceiling" % path)
