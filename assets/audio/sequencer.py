"""Note names, chords and the multitrack mixer the tunes are written with.

A tune places notes on named buses in beats; each bus has a level, a pan and
a reverb send. Rendered notes are cached by voice, pitch and length, so a
repeated riff costs one synthesis per distinct note.
"""

import zlib

import numpy as np

from synth import (compress, db, fade, highpass, limit, lowpass, pan, reverb, reverb_ir, rms_db, saturate, seconds,
                   spectral)

# The game plays music at two thirds of its volume: 42 of 128 at the default
# 64, 9.7 dB down. A tune at -10.3 dBFS RMS so sits at -20 dBFS in the game,
# 3.7 dB under an effect of the same level.
TUNE_RMS_DB = -10.3
# Peaks stay 2.5 dB under full scale before encoding: Vorbis adds up to
# 1.5 dB of overshoot on material this dense.
TUNE_CEILING_DB = -2.5

_NOTE = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def note(name):
    """'C4' -> 60, 'F#5' -> 78, 'Bb3' -> 58."""
    letter, rest = name[0], name[1:]
    shift = 0
    while rest and rest[0] in "#b":
        shift += 1 if rest[0] == "#" else -1
        rest = rest[1:]
    return 12 * (int(rest) + 1) + _NOTE[letter] + shift


def phrase(text):
    """'E5:3 G5:1 r:4' -> [(midi or None, steps), ...] (steps are 16th notes).
    A note may also be given as a midi number ('64:4')."""
    out = []
    for tok in text.split():
        name, steps = tok.split(":")
        m = None if name == "r" else int(name) if name.isdigit() else note(name)
        out.append((m, float(steps)))
    return out


_QUALITY = {
    "": (0, 4, 7), "m": (0, 3, 7), "7": (0, 4, 7, 10), "m7": (0, 3, 7, 10),
    "maj7": (0, 4, 7, 11), "m6": (0, 3, 7, 9), "sus4": (0, 5, 7), "sus2": (0, 2, 7),
    "dim": (0, 3, 6), "5": (0, 7), "add9": (0, 4, 7, 14), "m9": (0, 3, 7, 10, 14),
    "maj9": (0, 4, 7, 11, 14), "7sus4": (0, 5, 7, 10),
}


def chord(name, octave=3):
    """'F#m7' -> (root midi in the given octave, [intervals])."""
    root = name[0]
    rest = name[1:]
    if rest[:1] in ("#", "b"):
        root += rest[0]
        rest = rest[1:]
    return note(root + str(octave)), list(_QUALITY[rest])


def voicing(name, low=55, count=4):
    """Chord tones stacked upwards from the first one at or above `low`."""
    root, iv = chord(name, 0)
    tones = sorted({(root + i) % 12 for i in iv})
    out = []
    m = low
    while len(out) < count:
        if m % 12 in tones:
            out.append(m)
        m += 1
    return out


def chord_tone_below(m, chord_name, fallback=None):
    """The nearest tone of the chord a third to a sixth under m, for a second
    voice that always fits the harmony; `fallback(m)` (or a minor third)
    when the chord has none there."""
    root, intervals = chord(chord_name, 0)
    tones = {(root + i) % 12 for i in intervals}
    for d in range(3, 10):
        if (m - d) % 12 in tones:
            return m - d
    return fallback(m) if fallback else m - 3


def harmonise(text, chord_name, fallback=None):
    """A phrase's second voice under it, as midi numbers ('64:4 r:2 ...')."""
    return " ".join("r:%g" % s if m is None else "%d:%g" % (chord_tone_below(m, chord_name, fallback), s)
                    for m, s in phrase(text))


def _stable_seed(*key):
    return zlib.crc32(repr(key).encode())


class Mix:
    def __init__(self, bpm, beats, seed, tail=5.0):
        self.bpm = bpm
        self.spb = 60.0 / bpm
        self.n = seconds(beats * self.spb + tail)
        self.rng = np.random.default_rng(seed)
        self.seed = seed
        self.buses = {}
        self.cache = {}

    def bus(self, name, level_db=0.0, pan_pos=0.0, send=0.15, echo=None):
        """echo = (delay seconds, gain, repeats): a tape echo whose repeats
        swap sides, for the twang and slap sounds."""
        self.buses[name] = {"buf": np.zeros((self.n, 2)), "gain": db(level_db),
                            "pan": pan_pos, "send": send, "echo": echo}

    def sec(self, beat):
        return beat * self.spb

    def place(self, bus, time_s, mono, gain=1.0, pan_pos=None, jitter=0.0):
        b = self.buses[bus]
        if jitter:
            # A player is never exactly on the grid nor exactly as loud twice.
            time_s += self.rng.uniform(-jitter, jitter)
            gain *= 1.0 + self.rng.uniform(-0.06, 0.06)
        start = max(0, seconds(time_s))
        end = min(self.n, start + len(mono))
        if end <= start:
            return
        p = b["pan"] if pan_pos is None else pan_pos
        b["buf"][start:end] += pan(mono[:end - start] * gain, p)

    def voice(self, fn, m, dur, **kw):
        key = (fn.__name__, m, round(dur, 4), tuple(sorted(kw.items())))
        if key not in self.cache:
            rng = np.random.default_rng(_stable_seed(self.seed, *key))
            self.cache[key] = fn(m, dur, rng, **kw)
        return self.cache[key]

    def hit(self, name, fn, **kw):
        """A drum sound, made once per name (its own seeded noise)."""
        key = ("drum", name)
        if key not in self.cache:
            self.cache[key] = fn(np.random.default_rng(_stable_seed(self.seed, name)), **kw)
        return self.cache[key]

    def play(self, bus, beat, fn, m, beats, vel=1.0, gate=0.9, pan_pos=None,
             jitter=0.004, **kw):
        """One note: starts at `beat`, held for gate x its length in beats."""
        mono = self.voice(fn, m, max(0.03, beats * self.spb * gate), **kw)
        self.place(bus, self.sec(beat), mono, vel, pan_pos, jitter)

    def line(self, bus, beat, text, fn, vel=1.0, gate=0.9, transpose=0, accent=None, **kw):
        """A phrase of 'note:steps' tokens from `beat`; returns the end beat."""
        for m, steps in phrase(text):
            if m is not None:
                v = vel * (accent(beat) if accent else 1.0)
                self.play(bus, beat, fn, m + transpose, steps / 4.0, v, gate, **kw)
            beat += steps / 4.0
        return beat

    def drum(self, bus, beat, sound, vel=1.0, pan_pos=None, jitter=0.003):
        self.place(bus, self.sec(beat), sound, vel, pan_pos, jitter)

    def mixdown(self, length=None, ir_length=2.2, ir_decay=0.7, wet_db=-12.0):
        """Sum of the buses plus their shared reverb, unnormalised."""
        dry = np.zeros((self.n, 2))
        send = np.zeros((self.n, 2))
        for b in self.buses.values():
            buf = b["buf"]
            if b["echo"]:
                delay, g, repeats = b["echo"]
                d = seconds(delay)
                buf = buf.copy()
                for r in range(1, repeats + 1):
                    shifted = np.zeros_like(buf)
                    shifted[d * r:] = b["buf"][:self.n - d * r]
                    buf += (shifted[:, ::-1] if r % 2 else shifted) * g ** r
            dry += buf * b["gain"]
            send += buf * (b["gain"] * b["send"])
        ir = reverb_ir(ir_length, ir_decay, np.random.default_rng(self.seed + 7))
        wet = reverb(send, ir)[:self.n]
        mix = dry + wet * db(wet_db) * 4.0
        return mix if length is None else mix[:length]

    def master(self, end_beat, tail, target_rms_db=TUNE_RMS_DB, ceiling_db=TUNE_CEILING_DB, **reverb_kw):
        """Level the tune, compress and limit it to its loudness and end it:
        the last notes ring for `tail` seconds after end_beat, fading over the
        second half of that."""
        end = min(self.n, seconds(self.sec(end_beat) + tail))
        # Kicks swept from phase zero lean to one side; drop that offset and
        # the rumble under 20 Hz before anything reacts to the level.
        mix = spectral(self.mixdown(end, **reverb_kw), highpass(20.0, 2))
        # Level by the body of the tune, not its quiet intro and ending.
        body = slice(seconds(4.0), max(seconds(5.0), end - seconds(8.0)))
        # The loudness asked for leaves under 9 dB between the average and
        # the peaks, where a mix has 16-18: compress at three speeds
        # (sections, notes, attacks), each against the body's own level.
        for below, ratio, window, smooth in ((6.0, 2.0, 0.2, 0.5), (6.0, 3.0, 0.02, 0.06), (3.0, 6.0, 0.003, 0.01)):
            mix = compress(mix, rms_db(mix[body]) - below, ratio, window, smooth)
        # Then drive into a soft clipper for the sharpest attacks and the
        # limiter for the rest, until the body sits at the target. The
        # clipper's overtones above 16 kHz go before the limiter: left in, the
        # encoder's own band limit turns them into peaks over the ceiling.
        drive = target_rms_db - rms_db(mix[body])
        for _ in range(6):
            clipped = spectral(saturate(mix * db(drive), ceiling_db + 1.0, ceiling_db - 2.0), lowpass(16000.0, 8))
            out = limit(clipped, ceiling_db)
            drive += target_rms_db - rms_db(out[body])
        # A loud first note would click in: it fades in over 30 ms.
        return fade(out, 0.03, tail * 0.5)

    def pattern(self, bus, beat, text, sound, vel=1.0, pan_pos=None, step=0.25):
        """A drum grid: one character per 16th. X loud, x normal, o soft,
        g ghost, anything else a rest."""
        levels = {"X": 1.0, "x": 0.72, "o": 0.45, "g": 0.25}
        for i, ch in enumerate(text.replace(" ", "")):
            if ch in levels:
                self.drum(bus, beat + i * step, sound, vel * levels[ch], pan_pos)


def sections(plan):
    """[(name, bars), ...] -> {name: start bar}, total bars. A name may repeat
    with a suffix ('A1', 'A2') and is looked up as given."""
    starts, bar = {}, 0
    for name, bars in plan:
        starts[name] = bar
        bar += bars
    return starts, bar
