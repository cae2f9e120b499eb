"""The eleven sound effects. Each function returns a stereo float array at its
final level: peaks are set per effect so they sit together (the game plays
them all at one volume, the magnet loop at a quarter of it)."""

import numpy as np

import instruments as ins
from sequencer import Mix, note
from synth import (SR, additive, bandpass, end_taper, fade, highpass, limit, lowpass,
                   noise, normalise_peak, pan, saturate, seconds, spectral, stereo,
                   time_axis)


def _bell(freq, n, rng, tau=0.25, bright=1.0):
    """A clear struck bell: near-harmonic partials, the upper ones short."""
    return additive(n, freq, [(1.0, 1.0, tau), (2.0, 0.3 * bright, tau * 0.5),
                              (3.01, 0.15 * bright, tau * 0.3),
                              (4.2, 0.08 * bright, tau * 0.15)], rng)


def loud(x, peak_db, drive_db):
    """Peaks at peak_db after driving drive_db into the limiter: the attack
    is held down so the body of the sound gains up to drive_db, which keeps
    the effect clear of the music playing under it."""
    return limit(normalise_peak(x, peak_db + drive_db), peak_db)


def _at(n, start_s, x):
    out = np.zeros(n)
    s = seconds(start_s)
    m = min(len(x), n - s)
    out[s:s + m] += x[:m]
    return out


def click(rng):
    """The cube settles: a dry latch click with a small wooden knock."""
    n = seconds(0.1)
    t = time_axis(n)
    tick = spectral(noise(n, rng), bandpass(2000, 9000)) * np.exp(-t / 0.0012)
    knock = (np.sin(2 * np.pi * 950 * t) * np.exp(-t / 0.006)
             + 0.8 * np.sin(2 * np.pi * 260 * t) * np.exp(-t / 0.014))
    latch = _at(n, 0.017, spectral(noise(seconds(0.02), rng), bandpass(3000, 10000))
                * np.exp(-time_axis(seconds(0.02)) / 0.0008))
    y = 0.5 * tick / np.max(np.abs(tick)) + 0.6 * knock + 0.25 * latch / np.max(np.abs(latch))
    return normalise_peak(stereo(fade(y, 0.0003, 0.02)), -1.5)


def _hit_core(rng, n):
    t = time_axis(n)
    c6 = 1046.5
    chime = _bell(c6, n, rng, 0.22) + 0.8 * _bell(c6 * 1.5, n, rng, 0.18) + 0.3 * _bell(c6 * 2, n, rng, 0.12)
    f = 70 + 130 * np.exp(-t / 0.02)
    thump = np.sin(2 * np.pi * np.cumsum(f) / SR) * np.exp(-t / 0.05)
    spark = spectral(noise(n, rng), highpass(6000)) * np.exp(-t / 0.012)
    return chime * 0.6 + thump * 0.45 + spark * 0.3


def hit(rng):
    """A shape lands on the right side: a bright bell fifth on a soft thump."""
    n = seconds(0.5)
    y = _hit_core(rng, n)
    out = pan(y, -0.05) + pan(_at(n, 0.008, y) * 0.3, 0.4)
    return loud(fade(out, 0.0005, 0.08), -1.0, 4.0)


def multihit(rng):
    """A combo: the hit, then two quick higher bell chords and a shimmer."""
    n = seconds(0.9)
    t = time_axis(n)
    y = _hit_core(rng, n)
    layers = np.zeros((n, 2))
    layers += pan(y, 0.0)
    for i, (start, root) in enumerate(((0.07, 1318.5), (0.14, 1568.0))):
        chord = sum(_bell(root * r, n - seconds(start), rng, 0.3) for r in (1.0, 1.26, 1.5))
        layers += pan(_at(n, start, chord) * 0.35, -0.5 if i == 0 else 0.5)
    shimmer = sum(np.sin(2 * np.pi * f * t + rng.random() * 6.3) for f in (4186.0, 4190.0, 5274.0))
    shimmer *= np.clip(t / 0.1, 0, 1) * np.exp(-t / 0.25) * 0.08
    layers += np.stack([shimmer, np.roll(shimmer, 200)], axis=1)
    return loud(fade(layers, 0.0005, 0.15), -1.0, 4.0)


def miss(rng):
    """A shape shatters: a crunch, a spray of glass shards and a sinking tone."""
    n = seconds(0.7)
    t = time_axis(n)
    crunch = np.tanh(3.0 * spectral(noise(n, rng), lowpass(2500)) * np.exp(-t / 0.05))
    f = 40 + 110 * np.exp(-t / 0.04)
    thud = np.sin(2 * np.pi * np.cumsum(f) / SR) * np.exp(-t / 0.08)
    sink = np.zeros(n)
    fs = 330 * np.exp(-t / 0.5)
    ph = np.cumsum(fs) / SR
    for k in (1, 3, 5):
        sink += np.sin(2 * np.pi * k * ph) / k
    sink *= np.clip((t - 0.05) / 0.03, 0, 1) * np.exp(-t / 0.18) * 0.3
    out = stereo(0.5 * crunch + 0.55 * thud + sink)
    for _ in range(70):
        start = min(rng.exponential(0.07), 0.45)
        length = rng.uniform(0.02, 0.08)
        m = seconds(length)
        tt = time_axis(m)
        shard = np.sin(2 * np.pi * rng.uniform(2500, 9000) * tt) * np.exp(-tt / (length * 0.25))
        shard *= 0.4 * np.exp(-start / 0.2) * end_taper(m, 0.004)
        p = rng.uniform(-0.7, 0.7)
        out += pan(_at(n, start, shard), p)
    hiss = spectral(noise(n, rng), highpass(4000)) * np.exp(-t / 0.12) * 0.15
    out += pan(hiss, 0.2)
    # The crunch is all attack, which a limiter only turns down; a soft clip
    # drives it 2 dB harder instead, as a shatter must cut through a track.
    return limit(saturate(normalise_peak(fade(out, 0.0005, 0.1), 1.0), 0.0, -3.0), -1.0)


def aligned(rng):
    """The shape lines up: three quick bell notes rising a fourth and a fifth."""
    n = seconds(0.45)
    out = np.zeros((n, 2))
    for i, (start, freq) in enumerate(((0.0, 880.0), (0.055, 1174.7), (0.11, 1760.0))):
        b = _bell(freq, n - seconds(start), rng, 0.09 if i < 2 else 0.16, 0.6)
        out += pan(_at(n, start, b), -0.3 + 0.3 * i)
    return loud(fade(out, 0.0005, 0.06), -4.0, 6.0)


def drop(rng):
    """The magnet pull: a throbbing electric hum under a breathy rush. Every
    part repeats exactly once per second (whole-hertz tones, whole-hertz
    throb, noise filtered circularly), so the file loops without a seam."""
    n = SR
    t = time_axis(n)
    hum = np.zeros(n)
    for f, a in ((80, 1.0), (160, 0.7), (240, 0.6), (320, 0.3), (400, 0.35), (560, 0.2), (880, 0.12), (1200, 0.06)):
        hum += a * np.sin(2 * np.pi * f * t)
    throb = 0.75 + 0.25 * np.sin(2 * np.pi * 6 * t)
    whine = 0.05 * (np.sin(2 * np.pi * 1320 * t) + np.sin(2 * np.pi * 1325 * t))
    rush = spectral(noise(n, rng), bandpass(300, 1600, 2), pad=False)
    rush *= 0.3 / np.std(rush) * (0.8 + 0.2 * np.sin(2 * np.pi * 2 * t + 1.0))
    left = hum * throb + whine + rush * 0.7
    rush2 = np.roll(rush, n // 3)
    right = hum * throb + whine * 0.8 + rush2 * 0.7
    out = np.stack([left, right], axis=1)
    # Rotate the loop so it starts (and wraps) where both sides are near zero
    # and barely moving: the first play starts without a step, and the codec's
    # small error at the file's two ends stays well under an audible jump.
    step = out - np.roll(out, 1, axis=0)
    bend = step - np.roll(step, 1, axis=0)
    still = 4.0 * np.abs(step).sum(axis=1) + 8.0 * np.abs(bend).sum(axis=1)
    start = int(np.argmin(np.abs(out).sum(axis=1) + still))
    return normalise_peak(np.roll(out, -start, axis=0), -2.0)


def levelup(rng):
    """A short brass fanfare over a drum roll, ending on a held major chord."""
    mix = Mix(132, 8, rng.integers(1 << 30), tail=1.0)
    mix.bus("brass", 0.0, 0.0, 0.3)
    mix.bus("drums", -4.0, 0.0, 0.2)
    for beat, name, beats in ((0.0, "G4", 0.2), (0.25, "C5", 0.2), (0.5, "E5", 0.2),
                              (0.75, "G5", 0.45), (1.25, "E5", 0.2), (1.5, "G5", 1.6)):
        mix.play("brass", beat, ins.brass, note(name), beats, 1.0, 1.0, jitter=0)
    for i, name in enumerate(("C4", "E4", "G4", "C5")):
        mix.play("brass", 1.5, ins.brass, note(name), 1.6, 0.55, 1.0, pan_pos=-0.6 + 0.4 * i, jitter=0)
    for name in ("C3", "G3"):
        mix.play("brass", 0.75, ins.brass, note(name), 0.7, 0.4, 1.0, jitter=0)
    sn = mix.hit("snare", ins.snare, length=0.18)
    for k in range(12):
        mix.drum("drums", k * 0.125, sn, 0.25 + 0.5 * k / 12, jitter=0)
    mix.drum("drums", 1.5, mix.hit("crash", ins.crash, length=1.6), 0.6, jitter=0)
    mix.drum("drums", 1.5, mix.hit("kick", ins.kick), 1.0, jitter=0)
    mix.drum("drums", 1.5, mix.hit("tom", ins.tom, pitch=90.0, length=0.7), 0.8, jitter=0)
    out = mix.mixdown(seconds(2.3))
    return loud(fade(out, 0.001, 0.5), -1.0, 4.0)


def clickmenu(rng):
    """Menu activation: a crisp two-step blip."""
    n = seconds(0.15)
    t = time_axis(n)
    f = np.where(t < 0.035, 1046.5, 1568.0)
    ph = np.cumsum(f) / SR
    y = np.sin(2 * np.pi * ph) + 0.3 * np.sin(4 * np.pi * ph)
    y *= np.clip(t / 0.002, 0, 1) * np.exp(-t / 0.05)
    tick = spectral(noise(n, rng), bandpass(3000, 10000)) * np.exp(-t / 0.001)
    y += 0.3 * tick / np.max(np.abs(tick))
    return loud(stereo(fade(y, 0.0003, 0.05)), -2.0, 2.0)


def changemenu(rng):
    """The menu cube stops turning: an airy swell that lands on a soft thump."""
    n = seconds(0.45)
    t = time_axis(n)
    swell = np.sin(np.pi * np.clip(t / 0.3, 0, 1)) ** 2
    low = spectral(noise(n, rng), bandpass(250, 900, 1))
    mid = spectral(noise(n, rng), bandpass(900, 2500, 1))
    high = spectral(noise(n, rng), bandpass(2500, 6000, 1))
    # Brightness rises and falls with the swell, like air past a turning face.
    whoosh = (low * (1 - swell) + mid * swell + high * swell ** 2 * 0.5) * swell
    f = 55 + 70 * np.exp(-np.maximum(t - 0.27, 0) / 0.025)
    thump = np.sin(2 * np.pi * np.cumsum(f) / SR) * np.where(t >= 0.27, np.exp(-np.maximum(t - 0.27, 0) / 0.05), 0)
    thump *= np.clip((t - 0.27) / 0.003, 0, 1)
    wl = whoosh / np.max(np.abs(whoosh))
    out = pan(wl * 0.8, -0.4) + pan(np.roll(wl, 300) * 0.8, 0.4) + stereo(thump * 0.6)
    return loud(fade(out, 0.002, 0.05), -2.0, 4.0)


def highlightmenu(rng):
    """The highlight moves: a soft, short wooden tick."""
    n = seconds(0.06)
    t = time_axis(n)
    y = np.sin(2 * np.pi * 2400 * t) * np.exp(-t / 0.005) + 0.7 * np.sin(2 * np.pi * 1200 * t) * np.exp(-t / 0.009)
    y *= np.clip(t / 0.0008, 0, 1)
    return normalise_peak(stereo(fade(y, 0.0003, 0.015)), -4.0)


def with_lead_in(fn, length=0.006):
    """Prefix a few milliseconds of silence: lossy coding smears a sharp
    attack slightly backwards, and this keeps the smear off the first sample."""
    def padded(rng):
        x = fn(rng)
        return np.concatenate([np.zeros((seconds(length), 2)), x])
    padded.__name__ = fn.__name__
    padded.__doc__ = fn.__doc__
    return padded


# Every one-shot gets the lead-in; the magnet loop must not, or it would gap.
click, hit, miss, aligned, levelup, multihit, clickmenu, changemenu, highlightmenu = (
    with_lead_in(f) for f in (click, hit, miss, aligned, levelup, multihit, clickmenu,
                              changemenu, highlightmenu))
