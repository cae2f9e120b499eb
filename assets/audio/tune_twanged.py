"""'Twanged', the track of the medium game: plucked strings, a frontier gallop.

A minor, 120 bpm, on the falling Am-G-F-E cadence. A twangy lead guitar with
a tape echo carries the tune, a banjo rolls sixteenths underneath, a strummed
guitar plays the off-beat chick and an upright bass the boom. The middle
section lifts to C major; the third verse drops the guitar an octave and a
whistle takes the tune. Ends on a rolled A minor chord left to ring.
"""

import instruments as ins
from arrange import drums, each_bar
from sequencer import Mix, harmonise, note, sections, voicing

BPM = 120

VERSE = ["Am", "G", "F", "E", "Am", "G", "F", "E"]
MIDDLE = ["C", "G", "Am", "Em", "F", "C", "Dm", "E"]

TUNE_A = [
    "E5:6 A5:2 G5:2 E5:2 D5:2 C5:2",
    "D5:6 B4:2 D5:2 G5:2 E5:2 D5:2",
    "C5:6 F5:2 E5:2 C5:2 A4:2 C5:2",
    "B4:8 G#4:2 A4:2 B4:4",
    "E5:4 E5:2 A5:2 C6:4 B5:2 A5:2",
    "B5:4 G5:2 D5:2 G5:4 E5:2 G5:2",
    "F5:4 E5:2 D5:2 C5:4 D5:2 C5:2",
    "B4:6 C5:2 B4:2 G#4:2 E4:4",
]
TUNE_B = [
    "G5:4 E5:2 G5:2 C6:6 B5:2",
    "D6:4 B5:2 G5:2 D5:8",
    "E5:4 A5:2 B5:2 C6:4 E6:4",
    "B5:8 G5:4 E5:4",
    "A5:4 C6:2 A5:2 F5:4 A5:4",
    "G5:4 E5:2 C5:2 E5:4 G5:4",
    "F5:4 E5:2 D5:2 A5:4 F5:4",
    "E5:4 G#5:4 B5:8",
]
# The low-string riff of the break, answered by the banjo.
RIFF = ["A3:2 C4:2 E4:2 A4:2 G4:4 E4:4", "G3:2 B3:2 D4:2 G4:2 F4:4 D4:4",
        "F3:2 A3:2 C4:2 F4:2 E4:4 C4:4", "E3:2 G#3:2 B3:2 E4:2 D4:2 B3:2 G#3:4"]
ENDING = ["E5:4 A5:4 G5:4 E5:4", "D5:4 G5:4 F5:4 D5:4", "C5:4 F5:4 E5:4 C5:4", "B4:4 G#4:4 B4:4 E5:4"]

# The shaker's gallop that runs through the tune once the intro is under way.
GALLOP = "x.o.x.o.x.o.x.o."
SCALE = [9, 11, 0, 2, 4, 5, 7]  # A natural minor
ROLL = [0, 1, 2, 3, 2, 1, 0, 3]


def third_below(m):
    """The scale note a third under m; chromatic notes take a major third."""
    pc = m % 12
    if pc not in SCALE:
        return m - 4
    i = SCALE.index(pc)
    below = SCALE[(i - 2) % 7]
    return m - ((pc - below) % 12)


def progression(section):
    return MIDDLE if section.startswith("B") else VERSE


def _root(name, octave):
    letter = name[0] + (name[1] if name[1:2] in ("#", "b") else "")
    return note(letter + str(octave))


def render(rng):
    plan = [("intro", 4), ("A1", 8), ("A2", 8), ("B1", 8), ("break", 4), ("A3", 8),
            ("B2", 8), ("end", 4), ("final", 1)]
    _, bars = sections(plan)
    mix = Mix(BPM, bars * 4, int(rng.integers(1 << 30)), tail=6.0)
    mix.bus("lead", -7.0, 0.15, 0.3, echo=(0.375, 0.35, 3))
    mix.bus("harm", -8.0, -0.35, 0.3, echo=(0.375, 0.3, 2))
    mix.bus("whistle", -5.0, -0.1, 0.35)
    mix.bus("banjo", -11.0, -0.45, 0.15)
    mix.bus("chick", -10.0, 0.4, 0.15)
    mix.bus("bass", -4.0, 0.0, 0.05)
    mix.bus("drums", 0.0, 0.0, 0.12)

    twang = dict(bright=0.85, decay=1.3, body=1500.0, twang=0.012, position=0.12, damp=0.05, vibrato=0.004)
    banjo = dict(bright=0.95, decay=0.35, body=2600.0, twang=0.003, position=0.08, damp=0.03)
    chick = dict(bright=0.7, decay=0.4, body=1800.0, position=0.2, damp=0.015)
    upright = dict(bright=0.3, decay=0.9, body=300.0, position=0.2, damp=0.05)

    kick = mix.hit("kick", ins.kick, high=120.0, length=0.35)
    snare = mix.hit("snare", ins.snare, tone=180.0, length=0.22, snap=0.6)
    brush = mix.hit("brush", ins.brush)
    shaker = mix.hit("shaker", ins.shaker)
    tamb = mix.hit("tamb", ins.tambourine)
    clap = mix.hit("clap", ins.clap)
    crash = mix.hit("crash", ins.crash, length=3.0)

    def strum(beat, name, vel, length=0.1, down=True):
        tones = voicing(name, 52, 5)
        for j, m in enumerate(tones if down else tones[::-1]):
            mix.play("chick", beat + j * 0.02, ins.pluck, m, length, vel * (0.8 + 0.05 * j), 1.0,
                     jitter=0.002, **chick)

    for section, i, b0, name, nxt, last_bar in each_bar(plan, progression):
        if section == "final":
            mix.play("bass", b0, ins.pluck, note("A1"), 4.0, 1.0, 1.0, **dict(upright, decay=2.5, damp=0.4))
            for j, m in enumerate(voicing("Am", 45, 6)):
                mix.play("chick", b0 + j * 0.06, ins.pluck, m, 4.0, 0.9, 1.0, **dict(chick, decay=2.0, damp=0.4))
            for j, m in enumerate((note("A4"), note("E5"), note("A5"))):
                mix.play("banjo", b0 + 0.3 + j * 0.1, ins.pluck, m, 3.0, 0.8, 1.0, **dict(banjo, decay=1.2, damp=0.3))
            mix.play("lead", b0, ins.pluck, note("A4"), 4.0, 1.0, 1.0, **dict(twang, decay=2.5, damp=0.5))
            mix.drum("drums", b0, kick, 1.0)
            mix.drum("drums", b0, crash, 0.55)
            continue

        # Banjo roll: forward-reverse over the chord, loudest on the beat.
        tones = voicing(name, 60, 4)
        bvel = 0.65 if section == "A3" else 0.8
        for s in range(16):
            mix.play("banjo", b0 + s / 4.0, ins.pluck, tones[ROLL[s % 8]], 0.25,
                     bvel * (1.0 if s % 4 == 0 else 0.7), 1.0, **banjo)

        # Boom and chick: the bass on 1 and 3 (walking into the next chord
        # at the end of a bar), the strummed chord on 2 and 4.
        if section != "intro" or i >= 2:
            root = _root(name, 2)
            if root > note("E2"):
                root -= 12
            mix.play("bass", b0, ins.pluck, root, 1.0, 1.0, 0.85, **upright)
            mix.play("bass", b0 + 2, ins.pluck, root + 7, 1.0, 0.85, 0.85, **upright)
            target = _root(nxt, 2)
            if target > note("E2"):
                target -= 12
            walk = target - 1 if target - 1 > root + 7 or target - 1 < root else target + 2
            mix.play("bass", b0 + 3.5, ins.pluck, walk, 0.5, 0.7, 0.8, **upright)
            strum(b0 + 1, name, 0.8)
            strum(b0 + 3, name, 0.8)
            strum(b0 + 3.5, name, 0.45, down=False)

        # Tunes.
        if section in ("A1", "A2", "A3"):
            low = -12 if section == "A3" else 0
            mix.line("lead", b0, TUNE_A[i], ins.pluck, 1.0, 0.95, transpose=low, **twang)
            if section == "A2":
                mix.line("harm", b0, harmonise(TUNE_A[i], name, third_below), ins.pluck, 0.8, 0.95, **twang)
            if section == "A3":
                mix.line("whistle", b0, TUNE_A[i], ins.flute, 1.0, 0.9, vibrato=0.008)
        elif section in ("B1", "B2"):
            mix.line("lead", b0, TUNE_B[i], ins.pluck, 1.0, 0.95, **twang)
            if section == "B2":
                mix.line("harm", b0, harmonise(TUNE_B[i], name, third_below), ins.pluck, 0.8, 0.95, **twang)
                mix.line("whistle", b0, TUNE_B[i], ins.flute, 0.5, 0.9, transpose=12, vibrato=0.008)
        elif section == "break":
            mix.line("lead", b0, RIFF[i], ins.pluck, 1.0, 0.9, **twang)
        elif section == "end":
            mix.line("lead", b0, ENDING[i], ins.pluck, 1.0, 0.95, **twang)
            mix.line("whistle", b0, ENDING[i], ins.flute, 0.6, 0.9, vibrato=0.008)

        # Drums: a light gallop; the break keeps only claps and shaker.
        if section == "intro":
            if i >= 2:
                mix.pattern("drums", b0, GALLOP, shaker, 0.6)
            if last_bar:
                mix.pattern("drums", b0, "........x.x.xxXX", snare, 0.5)
        elif section == "break":
            drums(mix, b0, [("drums", GALLOP, shaker, 0.6), ("drums", "....X.......X...", clap, 0.8)],
                  [("drums", "........xoxoxxXX", snare, 0.6)], last_bar)
        else:
            if i == 0:
                mix.drum("drums", b0, crash, 0.4)
            groove = [("drums", "X.......X.....x.", kick, 1.0), ("drums", "....X.......X...", snare, 0.7),
                      ("drums", "....x.......x...", brush, 0.6), ("drums", GALLOP, shaker, 0.6)]
            if section.startswith("B") or section in ("A3", "end"):
                groove.append(("drums", "..x...x...x...x.", tamb, 0.45))
            drums(mix, b0, groove, [("drums", "............xxXX", snare, 0.6)], last_bar and section != "end")

    return mix.master(bars * 4 - 4, tail=5.0, ir_length=2.0, ir_decay=0.6)
