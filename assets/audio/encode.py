"""Writing 16-bit WAV, encoding Ogg Vorbis with a fixed stream serial, and
decoding back to check what the game will actually hear."""

import os
import subprocess
import tempfile
import wave

import numpy as np

from synth import SR, db, stereo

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


def encode(x, path, serial, quality=QUALITY):
    """Encode x to path; if lossy coding pushed a peak over the ceiling, scale
    down by the overshoot and encode again (deterministic, so it converges the
    same way every time)."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="vexa-audio-") as tmp:
        wav = os.path.join(tmp, "in.wav")
        for _ in range(4):
            write_wav(wav, x)
            subprocess.run(["oggenc", "--quiet", "-q", str(quality), "-s", str(serial),
                            "-o", path, wav], check=True)
            peak = np.max(np.abs(decode(path)))
            if peak <= db(CEILING_DB - 0.1):
                return
            x = x * (db(CEILING_DB - 0.3) / peak)
    raise RuntimeError("could not bring %s under the peak ceiling" % path)
