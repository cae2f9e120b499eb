"""Pitched voices and drum hits.

Every voice is a function (midi note, length in seconds, rng, options) that
returns a mono array: the held note plus its natural tail, starting and ending
at zero. Tone colour is built from partials with their own decays, which gives
the effect of moving filters without per-sample recursion.
"""

import numpy as np

from synth import (SR, adsr, additive, bandpass, chain, end_taper, highpass,
                   midi_hz, noise, peak_band, seconds, spectral, time_axis)


def _saw_partials(freq, limit_hz, rolloff_hz, count=60):
    """Partials of a saw whose highs fall off above rolloff_hz (a soft filter)."""
    out = []
    for k in range(1, count + 1):
        if freq * k > limit_hz:
            break
        amp = (1.0 / k) / np.sqrt(1.0 + (freq * k / rolloff_hz) ** 4)
        out.append((k, amp, None))
    return out


# --- plucked and struck -----------------------------------------------------

def pluck(m, dur, rng, bright=0.6, decay=1.2, body=1200.0, twang=0.0,
          position=0.16, damp=0.06, count=48, vibrato=0.0):
    """A plucked string: a pluck-position comb over harmonics that die faster
    the higher they are. `twang` sharpens the attack pitch, settling within
    about 60 ms; `damp` is how fast the string is stopped after the note;
    `vibrato` is a late, hand-made wobble on long notes."""
    f = float(midi_hz(m))
    n = seconds(dur + damp * 4 + 0.01)
    t = time_axis(n)
    bend = 1.0 + twang * np.exp(-t / 0.045)
    if vibrato:
        bend = bend + vibrato * np.sin(2 * np.pi * 5.5 * t) * np.clip((t - 0.3) / 0.4, 0, 1)
    partials = []
    for k in range(1, count + 1):
        fk = f * k
        if fk > 16000:
            break
        amp = abs(np.sin(np.pi * k * position)) / k ** (1.6 - bright)
        amp *= 1.0 + 1.5 * np.exp(-((fk - body) / (body * 0.5)) ** 2)
        tau = decay / (1.0 + 0.5 * (k - 1) * (1.2 - bright))
        partials.append((k * (1.0 + 0.0002 * k * k), amp, tau))
    y = additive(n, f, partials, rng, bend)
    gate = np.ones(n)
    g0 = seconds(dur)
    gate[g0:] = np.exp(-(t[g0:] - t[g0]) / damp)
    y *= gate * end_taper(n, 0.008)
    attack = np.clip(t / 0.0015, 0, 1)
    return y * attack


def mallet(m, dur, rng, ratios=(1.0, 3.93, 9.2), decays=(0.5, 0.12, 0.04),
           amps=(1.0, 0.35, 0.12), knock=0.15):
    """Bar percussion (marimba, glockenspiel): inharmonic bar modes plus a
    short mallet knock."""
    f = float(midi_hz(m))
    n = seconds(max(dur, decays[0] * 4) + 0.01)
    y = additive(n, f, list(zip(ratios, amps, decays)), rng)
    k = spectral(noise(seconds(0.01), rng), bandpass(f, min(f * 8, 15000)))
    k *= np.exp(-time_axis(len(k)) / 0.002)
    y[:len(k)] += knock * k / (np.max(np.abs(k)) + 1e-9)
    t = time_axis(n)
    return y * np.clip(t / 0.001, 0, 1) * end_taper(n, 0.01)


def marimba(m, dur, rng):
    return mallet(m, dur, rng)


def glock(m, dur, rng):
    return mallet(m, dur, rng, ratios=(1.0, 2.76, 5.40, 8.93),
                  decays=(1.2, 0.35, 0.12, 0.05), amps=(1.0, 0.4, 0.18, 0.08),
                  knock=0.05)


def celesta(m, dur, rng):
    """Soft bell with a near-harmonic body, the curious lead of the first track."""
    return mallet(m, dur, rng, ratios=(1.0, 2.0, 3.0, 4.16, 7.1),
                  decays=(0.9, 0.5, 0.25, 0.1, 0.05),
                  amps=(1.0, 0.35, 0.2, 0.12, 0.05), knock=0.04)


def epiano(m, dur, rng, bright=1.0):
    """Tine piano by two-operator FM: the modulation index dies with the note,
    so it starts bell-like and mellows."""
    f = float(midi_hz(m))
    n = seconds(dur + 0.6)
    t = time_axis(n)
    index = bright * (1.6 * np.exp(-t / 0.25) + 0.25)
    y = np.sin(2 * np.pi * f * t + index * np.sin(2 * np.pi * f * t))
    y += 0.12 * bright * np.sin(2 * np.pi * f * 7.0 * t) * np.exp(-t / 0.05)
    env = np.exp(-t / 2.2) * adsr(n, 0.002, 0.5, 1.0, 0.5, gate=dur + 0.05)
    return y * env


# --- sustained --------------------------------------------------------------

def pad(m, dur, rng, rolloff=1500.0, attack=0.6, release=1.0, detune=0.006):
    """Three slightly detuned soft saws with a slow swell."""
    f = float(midi_hz(m))
    n = seconds(dur + release)
    y = np.zeros(n)
    for d in (-detune, 0.0, detune):
        y += additive(n, f * (1 + d), _saw_partials(f, 9000, rolloff, 40), rng)
    return y * adsr(n, attack, 1.0, 1.0, release, gate=dur) / 3.0


def flute(m, dur, rng, vibrato=0.004):
    """Breathy sine lead with a delayed vibrato."""
    f = float(midi_hz(m))
    n = seconds(dur + 0.15)
    t = time_axis(n)
    vib = 1.0 + vibrato * np.sin(2 * np.pi * 5.2 * t) * np.clip((t - 0.18) / 0.3, 0, 1)
    y = additive(n, f, [(1, 1.0, None), (2, 0.25, None), (3, 0.12, None), (4, 0.03, None)], rng, vib)
    breath = spectral(noise(n, rng), bandpass(f * 1.5, f * 6)) * 0.02
    env = adsr(n, 0.04, 0.2, 0.85, 0.12, gate=dur)
    return (y + breath) * env


def lead(m, dur, rng, rolloff=2500.0, vibrato=0.006, square=True):
    """Square (odd partials) or saw lead with its highs opening at the attack."""
    f = float(midi_hz(m))
    n = seconds(dur + 0.12)
    t = time_axis(n)
    vib = 1.0 + vibrato * np.sin(2 * np.pi * 5.5 * t) * np.clip((t - 0.25) / 0.3, 0, 1)
    bright = 1.0 + 1.2 * np.exp(-t / 0.12)
    y = np.zeros(n)
    ph = np.cumsum(f * vib) / SR
    for k in range(1, 40):
        if square and k % 2 == 0:
            continue
        if f * k > 12000:
            break
        amp = (1.0 / k) / np.sqrt(1.0 + (f * k / (rolloff * bright)) ** 4)
        y += amp * np.sin(2 * np.pi * (ph * k + rng.random()))
    return y * adsr(n, 0.006, 0.3, 0.75, 0.1, gate=dur)


def brass(m, dur, rng):
    """Brass-like saw whose brightness follows its loudness, as a horn's does."""
    f = float(midi_hz(m))
    n = seconds(dur + 0.15)
    t = time_axis(n)
    env = adsr(n, 0.035, 0.25, 0.8, 0.12, gate=dur)
    vib = 1.0 + 0.004 * np.sin(2 * np.pi * 5.0 * t) * np.clip((t - 0.2) / 0.3, 0, 1)
    ph = np.cumsum(f * vib) / SR
    y = np.zeros(n)
    for k in range(1, 30):
        if f * k > 12000:
            break
        # Higher partials need more breath: their share grows with the envelope.
        y += (1.0 / k) * env ** (1.0 + 0.35 * k) * np.sin(2 * np.pi * (ph * k + rng.random()))
    return y


def synth_bass(m, dur, rng, cutoff=900.0, sweep=3.0, tau=0.08, drive=0.0):
    """Saw bass with a plucky opening of its highs (a filter envelope made of
    per-partial weights), optionally driven into saturation."""
    f = float(midi_hz(m))
    n = seconds(dur + 0.03)
    t = time_axis(n)
    c = cutoff * (1.0 + sweep * np.exp(-t / tau))
    ph = f * t
    y = np.zeros(n)
    for k in range(1, 60):
        if f * k > 10000:
            break
        y += (1.0 / k) / np.sqrt(1.0 + (f * k / c) ** 4) * np.sin(2 * np.pi * (ph * k + rng.random() * 0.1))
    if drive > 0:
        y = np.tanh(y * drive) / np.tanh(drive)
    return y * adsr(n, 0.003, 0.2, 0.8, 0.03, gate=dur)


def sub_bass(m, dur, rng):
    f = float(midi_hz(m))
    n = seconds(dur + 0.08)
    y = additive(n, f, [(1, 1.0, None), (2, 0.3, None), (3, 0.08, None)], rng)
    return y * adsr(n, 0.01, 0.4, 0.8, 0.08, gate=dur)


def power_chord(m, dur, rng, mute=False, drive=6.0):
    """Distorted root, fifth and octave through a speaker-like band filter.
    Muted chords are short, dark chugs."""
    f = float(midi_hz(m))
    n = seconds(dur + (0.04 if mute else 0.25))
    y = np.zeros(n)
    for ratio, amp in ((1.0, 1.0), (1.4983, 0.8), (2.0, 0.6)):
        for det in (-0.003, 0.003):
            y += amp * additive(n, f * ratio * (1 + det), _saw_partials(f * ratio, 8000, 3000 if not mute else 900, 40), rng)
    y = np.tanh(y * drive * (0.6 if mute else 1.0))
    cab = chain(bandpass(90.0, 3800.0 if not mute else 1600.0, 2), peak_band(1400.0, 0.8, 1.6))
    y = spectral(y, cab)
    env = adsr(n, 0.003, 0.12 if mute else 1.5, 0.3 if mute else 0.6, 0.04 if mute else 0.2, gate=dur)
    return y * env


# --- drums ------------------------------------------------------------------

def kick(rng, punch=1.0, length=0.45, low=48.0, high=160.0):
    n = seconds(length)
    t = time_axis(n)
    f = low + (high - low) * np.exp(-t / 0.035)
    body = np.sin(2 * np.pi * np.cumsum(f) / SR)
    body *= np.exp(-t / (length * 0.35))
    click = spectral(noise(seconds(0.006), rng), bandpass(1500, 6000)) * punch * 0.5
    body[:len(click)] += click * np.exp(-time_axis(len(click)) / 0.0015)
    return body * end_taper(n, 0.02)


def snare(rng, tone=190.0, length=0.25, snap=1.0, body=1.0):
    n = seconds(length)
    t = time_axis(n)
    tonal = np.sin(2 * np.pi * tone * t) + 0.5 * np.sin(2 * np.pi * tone * 1.6 * t)
    tonal *= np.exp(-t / 0.04) * body
    rattle = spectral(noise(n, rng), bandpass(1800.0, 9000.0, 1)) * np.exp(-t / (length * 0.3))
    y = 0.7 * tonal + snap * rattle * 0.8
    return y * np.clip(t / 0.0008, 0, 1) * end_taper(n, 0.02)


def brush(rng, length=0.3):
    n = seconds(length)
    t = time_axis(n)
    y = spectral(noise(n, rng), bandpass(1200.0, 7000.0, 1))
    return y * np.clip(t / 0.006, 0, 1) * np.exp(-t / 0.08) * end_taper(n, 0.02)


def hat(rng, length=0.06, tone=1.0):
    """Metal: six square-ish partials at cymbal ratios plus high noise."""
    n = seconds(length)
    t = time_axis(n)
    metal = np.zeros(n)
    for r in (2.0, 3.0, 4.16, 5.43, 6.79, 8.21):
        metal += np.sign(np.sin(2 * np.pi * 205.3 * r * t + rng.random() * 6.28))
    y = tone * spectral(metal, highpass(7000.0, 2)) * 0.25 + spectral(noise(n, rng), highpass(8000.0, 2))
    return y * np.exp(-t / (length * 0.3)) * end_taper(n, 0.01)


def shaker(rng, length=0.08):
    n = seconds(length)
    t = time_axis(n)
    y = spectral(noise(n, rng), bandpass(5000.0, 12000.0, 2))
    env = np.clip(t / 0.012, 0, 1) * np.exp(-np.maximum(t - 0.012, 0) / 0.02)
    return y * env * end_taper(n, 0.01)


def clap(rng, length=0.3):
    n = seconds(length)
    t = time_axis(n)
    src = spectral(noise(n, rng), bandpass(900.0, 5000.0, 2))
    env = np.zeros(n)
    for i, d in enumerate((0.0, 0.011, 0.022)):
        tt = t - d
        env += np.where(tt >= 0, np.exp(-np.maximum(tt, 0) / 0.006), 0.0)
    env += np.where(t >= 0.03, np.exp(-np.maximum(t - 0.03, 0) / 0.07), 0.0) * 0.9
    return src * env * end_taper(n, 0.02)


def rim(rng):
    n = seconds(0.06)
    t = time_axis(n)
    y = np.sin(2 * np.pi * 1700 * t) * 0.6 + np.sin(2 * np.pi * 820 * t)
    y += spectral(noise(n, rng), bandpass(2000, 8000)) * 0.4
    return y * np.exp(-t / 0.009) * end_taper(n, 0.005)


def tom(rng, pitch=110.0, length=0.5):
    n = seconds(length)
    t = time_axis(n)
    f = pitch * (1.0 + 0.5 * np.exp(-t / 0.03))
    y = np.sin(2 * np.pi * np.cumsum(f) / SR) * np.exp(-t / (length * 0.35))
    y += 0.3 * spectral(noise(n, rng), bandpass(pitch * 2, pitch * 20)) * np.exp(-t / 0.02)
    return y * end_taper(n, 0.02)


def _metal(rng, t, count, low, high, decay=None):
    """The inharmonic ring of struck metal: count sines at random pitches
    between low and high and random phases, each dying away at its own rate
    drawn from the decay range (seconds) when one is given."""
    y = np.zeros(len(t))
    for _ in range(count):
        f = rng.uniform(low, high)
        partial = np.sin(2 * np.pi * f * t + rng.random() * 6.28)
        y += partial * np.exp(-t / rng.uniform(*decay)) if decay else partial
    return y


def tambourine(rng, length=0.2):
    n = seconds(length)
    t = time_axis(n)
    jingles = _metal(rng, t, 8, 6000, 11000, (0.03, 0.08))
    y = jingles * 0.3 + spectral(noise(n, rng), highpass(6000.0, 2)) * np.exp(-t / 0.05)
    return y * np.clip(t / 0.002, 0, 1) * end_taper(n, 0.01)


def crash(rng, length=2.5):
    n = seconds(length)
    t = time_axis(n)
    metal = _metal(rng, t, 14, 3000, 9000)
    y = spectral(noise(n, rng), highpass(3500.0, 2)) + 0.15 * metal
    y *= np.exp(-t / (length * 0.28)) * np.clip(t / 0.002, 0, 1)
    return y * end_taper(n, 0.1)
