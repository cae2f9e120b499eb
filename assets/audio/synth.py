"""Signal building blocks shared by the effects and the music.

Everything works on float64 numpy arrays at 44.1 kHz: mono arrays have shape
(n,), stereo arrays (n, 2). Nothing here is recursive per sample, so all of it
vectorises; filters are applied in the frequency domain and time-varying tone
colour comes from additive synthesis, where each partial gets its own envelope.
"""

import numpy as np

SR = 44100


def seconds(n):
    """Number of samples in n seconds."""
    return int(round(n * SR))


def time_axis(n):
    return np.arange(n) / SR


def midi_hz(m):
    return 440.0 * 2.0 ** ((np.asarray(m, dtype=float) - 69.0) / 12.0)


def db(g):
    return 10.0 ** (g / 20.0)


# --- envelopes --------------------------------------------------------------

def adsr(n, attack, decay, sustain, release, gate=None):
    """Attack-decay-sustain-release envelope over n samples.

    The release starts at `gate` seconds (default: n minus the release) and
    falls to exactly 0 at the last sample, so every note ends without a click.
    """
    t = time_axis(n)
    if gate is None:
        gate = max(n / SR - release, attack)
    a = np.clip(t / max(attack, 1e-4), 0.0, 1.0)
    d = sustain + (1.0 - sustain) * np.exp(-np.maximum(t - attack, 0.0) / max(decay, 1e-4))
    env = np.where(t < attack, a, d)
    rel_len = max(n / SR - gate, 1e-4)
    r = np.clip(1.0 - (t - gate) / rel_len, 0.0, 1.0)
    env = env * np.where(t < gate, 1.0, r)
    return env


def end_taper(n, length):
    """1 everywhere except a raised-cosine fall to 0 over the last `length` seconds."""
    m = max(1, min(n, seconds(length)))
    w = np.ones(n)
    w[n - m:] = 0.5 + 0.5 * np.cos(np.linspace(0.0, np.pi, m))
    return w


def fade(x, fade_in, fade_out):
    """Raised-cosine fades on both ends of a mono or stereo signal."""
    n = len(x)
    w = end_taper(n, fade_out)
    m = max(1, min(n, seconds(fade_in)))
    w[:m] *= 0.5 - 0.5 * np.cos(np.linspace(0.0, np.pi, m))
    return x * (w[:, None] if x.ndim == 2 else w)


# --- oscillators ------------------------------------------------------------

def additive(n, freq, partials, rng=None, bend=None):
    """Sum of partials: each (ratio, amplitude, decay seconds or None).

    `bend` is an optional per-sample frequency multiplier (vibrato, pitch drop).
    Amplitude may be a scalar or a per-sample array.
    """
    base = freq * (bend if bend is not None else np.ones(n))
    ph = np.cumsum(base) / SR
    t = time_axis(n)
    out = np.zeros(n)
    for ratio, amp, tau in partials:
        if freq * ratio >= SR * 0.45:
            continue
        p0 = rng.random() if rng is not None else 0.0
        s = np.sin(2 * np.pi * (ph * ratio + p0))
        if tau is not None:
            s *= np.exp(-t / tau)
        out += amp * s
    return out


def noise(n, rng):
    return rng.standard_normal(n)


# --- frequency-domain filters -----------------------------------------------

def _next_size(n):
    return 1 << int(np.ceil(np.log2(max(n, 2))))


def spectral(x, response, pad=True):
    """Filter a mono or stereo signal by a magnitude response function of Hz.

    Zero phase. With pad=False the filter is circular, which keeps a looped
    signal seamless.
    """
    n = len(x)
    size = _next_size(n + 2048) if pad else n
    f = np.fft.rfftfreq(size, 1.0 / SR)
    h = response(f)
    if x.ndim == 2:
        X = np.fft.rfft(x, size, axis=0)
        y = np.fft.irfft(X * h[:, None], size, axis=0)
    else:
        y = np.fft.irfft(np.fft.rfft(x, size) * h, size)
    return y[:n]


def lowpass(fc, order=2):
    return lambda f: 1.0 / np.sqrt(1.0 + (f / fc) ** (2 * order))


def highpass(fc, order=2):
    return lambda f: 1.0 / np.sqrt(1.0 + (fc / np.maximum(f, 1e-3)) ** (2 * order))


def bandpass(lo, hi, order=2):
    lp, hp = lowpass(hi, order), highpass(lo, order)
    return lambda f: lp(f) * hp(f)


def peak_band(fc, width, gain):
    """A bell-shaped boost (gain > 1) or cut on a log-frequency axis."""
    def r(f):
        d = np.log2(np.maximum(f, 1.0) / fc) / width
        return 1.0 + (gain - 1.0) * np.exp(-d * d)
    return r


def chain(*responses):
    def r(f):
        h = np.ones_like(f)
        for resp in responses:
            h = h * resp(f)
        return h
    return r


def convolve(x, ir):
    """FFT convolution, output trimmed to len(x) + len(ir) - 1."""
    size = _next_size(len(x) + len(ir))
    y = np.fft.irfft(np.fft.rfft(x, size) * np.fft.rfft(ir, size), size)
    return y[:len(x) + len(ir) - 1]


# --- space and dynamics -----------------------------------------------------

def pan(mono, position):
    """Constant-power pan, position -1 (left) .. +1 (right)."""
    a = (position + 1.0) * np.pi / 4.0
    return np.stack([mono * np.cos(a), mono * np.sin(a)], axis=1)


def reverb_ir(length, decay, rng, damping=3000.0, predelay=0.012):
    """Stereo impulse response: decorrelated noise with exponential decay,
    darker towards the tail (a bright fast part over a dark slow part)."""
    n = seconds(length)
    t = time_axis(n)
    chans = []
    for _ in range(2):
        w = noise(n, rng)
        bright = spectral(w, highpass(200.0, 1)) * np.exp(-t / (decay * 0.35))
        dark = spectral(w, chain(lowpass(damping, 1), highpass(150.0, 1))) * np.exp(-t / decay)
        ir = (0.6 * bright + dark) * end_taper(n, length * 0.3)
        ir[:seconds(predelay)] = 0.0
        chans.append(ir / np.sqrt(np.sum(ir ** 2)))
    return np.stack(chans, axis=1)


def reverb(x, ir):
    """Wet signal of stereo x through the stereo impulse response ir."""
    if x.ndim == 1:
        x = np.stack([x, x], axis=1)
    out = np.zeros((len(x) + len(ir) - 1, 2))
    for c in range(2):
        out[:, c] = convolve(x[:, c], ir[:, c])
    return out


def _sliding_min(g, w):
    """Minimum of g over at least w samples on each side, vectorised by blocks."""
    n = len(g)
    nb = -(-n // w)
    padded = np.concatenate([g, np.ones(nb * w - n)])
    blocks = padded.reshape(nb, w).min(axis=1)
    prev = np.concatenate([[1.0], blocks[:-1]])
    nxt = np.concatenate([blocks[1:], [1.0]])
    m = np.minimum(np.minimum(blocks, prev), nxt)
    return np.repeat(m, w)[:n]


def _box(g, w):
    c = np.concatenate([[0.0], np.cumsum(g)])
    n = len(g)
    lo = np.clip(np.arange(n) - w // 2, 0, n)
    hi = np.clip(np.arange(n) + w // 2 + 1, 0, n)
    return (c[hi] - c[lo]) / (hi - lo)


def limiter_gain(level, ceiling_db, window=0.008):
    """The gain that keeps a signal of this per-sample level under the
    ceiling: it falls ahead of each peak and moves smoothly over a few
    milliseconds, so it adds no distortion clicks."""
    g = np.minimum(1.0, db(ceiling_db) / np.maximum(level, 1e-12))
    w = max(2, seconds(window))
    return _box(_sliding_min(g, w), w)


def limit(x, ceiling_db=-1.5, window=0.008):
    """Look-ahead peak limiter: |x| never passes the ceiling."""
    ceiling = db(ceiling_db)
    level = np.max(np.abs(x), axis=1) if x.ndim == 2 else np.abs(x)
    g = limiter_gain(level, ceiling_db, window)
    y = x * (g[:, None] if x.ndim == 2 else g)
    # The box average of the windowed minimum is already below each sample's
    # need; the final scale only covers rounding.
    peak = np.max(np.abs(y))
    if peak > ceiling:
        y *= ceiling / peak
    return y


def _level_db(x, window):
    """Short-term power in dB, averaged over both channels and a window."""
    power = (x ** 2).mean(axis=1) if x.ndim == 2 else x ** 2
    return 10.0 * np.log10(_box(power, max(2, seconds(window))) + 1e-12)


def compress(x, threshold_db, ratio, window, smooth):
    """Compressor: the level over `window` seconds above the threshold is cut
    to 1/ratio of its excess. The gain leads each rise (windowed minimum) and
    moves over `smooth` seconds, so loud passages are held down without
    pumping on single notes."""
    over = np.maximum(0.0, _level_db(x, window) - threshold_db)
    g = db(-over * (1.0 - 1.0 / ratio))
    w = max(2, seconds(smooth))
    g = _box(_sliding_min(g, max(1, w // 2)), w)
    return x * (g[:, None] if x.ndim == 2 else g)


def saturate(x, ceiling_db, knee_db):
    """Soft clipper: magnitudes above the knee bend along a tanh curve toward
    the ceiling and never reach it; below the knee the signal is untouched.
    It rounds off the sharpest attacks that a gain-riding limiter could only
    catch by turning the whole passage down."""
    ceiling, knee = db(ceiling_db), db(knee_db)
    a = np.abs(x)
    bent = knee + (ceiling - knee) * np.tanh((a - knee) / (ceiling - knee))
    return np.sign(x) * np.where(a > knee, bent, a)


def rms_db(x):
    return 20.0 * np.log10(np.sqrt(np.mean(np.asarray(x) ** 2)) + 1e-12)


def peak_db(x):
    return 20.0 * np.log10(np.max(np.abs(x)) + 1e-12)


def normalise_peak(x, target_db):
    return x * (db(target_db) / max(np.max(np.abs(x)), 1e-12))


def stereo(x):
    return np.stack([x, x], axis=1) if x.ndim == 1 else x
