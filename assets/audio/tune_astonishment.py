"""'Art of Astonishment', the track of the easy game: bright and curious.

C major, 100 bpm. Celesta and glockenspiel carry a tip-toeing tune over a
marimba arpeggio; the wonder comes from the raised fourth (a D major chord in
C) and the borrowed F minor that follows the F major seventh. A flute takes
the minor middle section. Form: intro, A, A with full kit, B in A minor,
a quiet break, A an octave up, and an ending that lands on a held C.
"""

import instruments as ins
from arrange import drums, each_bar
from sequencer import Mix, chord, note, sections, voicing

BPM = 100

VERSE = ["C", "D", "Fmaj7", "Fm6", "C", "Am", "D7", "G7"]
MIDDLE = ["Am", "F", "Dm", "E7", "Am", "F", "D7", "G7"]
BREAK = ["C", "D", "Fmaj7", "Fm6"]

TUNE_A = [
    "E5:3 G5:1 C6:2 B5:2 G5:4 E5:4",
    "F#5:3 A5:1 D6:2 C6:2 A5:4 F#5:4",
    "E5:2 F5:2 A5:2 C6:2 E6:6 D6:2",
    "C6:4 Ab5:2 G5:2 F5:4 D5:4",
    "E5:3 G5:1 C6:2 B5:2 G5:4 E5:4",
    "A5:3 C6:1 E6:2 D6:2 C6:4 A5:4",
    "F#5:2 A5:2 C6:2 D6:2 F#6:4 E6:2 D6:2",
    "D6:4 B5:2 C6:2 D6:2 B5:2 G5:4",
]
TUNE_B = [
    "A5:6 B5:2 C6:4 E6:4",
    "F6:6 E6:2 C6:4 A5:4",
    "D6:6 C6:2 A5:4 F5:4",
    "G#5:6 A5:2 B5:4 D6:4",
    "C6:6 B5:2 A5:4 E5:4",
    "F5:4 A5:4 C6:4 F6:4",
    "F#6:6 E6:2 D6:4 C6:4",
    "B5:6 C6:2 D6:4 G5:4",
]
# Answers in the break: the opening figure, echoed higher each bar.
BREAK_CALLS = ["r:8 E6:2 G6:2 C7:4", "r:8 F#6:2 A6:2 D7:4", "r:8 E6:2 A6:2 C7:4", "r:8 Ab6:2 F6:2 D6:4"]
ENDING = ["E5:3 G5:1 C6:2 B5:2 G5:4 E5:4", "F#5:3 A5:1 D6:2 C6:2 A5:4 F#5:4",
          "E6:2 C6:2 A5:2 C6:2 E6:8", "Ab5:4 C6:4 D6:4 C6:2 D6:2"]

ARP = [0, 2, 1, 3, 2, 0, 1, 3, 0, 2, 1, 3, 2, 3, 1, None]
BASS = [(0, 0, 3), (3, 0, 1), (4, 12, 2), (6, 7, 2), (8, 0, 3), (11, 0, 1), (12, 7, 2), (14, 12, 2)]


def _bass_root(name):
    root = note(name[0] + ("b" if name[1:2] == "b" else "#" if name[1:2] == "#" else "") + "2")
    return root if root <= note("F#2") else root - 12


def render(rng):
    plan = [("intro", 4), ("A1", 8), ("A2", 8), ("B", 8), ("break", 4), ("A3", 8), ("end", 4), ("final", 1)]
    _, bars = sections(plan)
    mix = Mix(BPM, bars * 4, int(rng.integers(1 << 30)), tail=7.0)
    mix.bus("lead", -5.0, 0.1, 0.25)
    mix.bus("glock", -9.0, 0.35, 0.3)
    mix.bus("flute", -4.0, -0.15, 0.3)
    mix.bus("marimba", -9.0, -0.3, 0.2)
    mix.bus("pizz", -9.0, 0.45, 0.2)
    mix.bus("pad", -15.0, 0.0, 0.4)
    mix.bus("bass", -4.0, 0.0, 0.05)
    mix.bus("drums", 1.0, 0.0, 0.12)

    kick = mix.hit("kick", ins.kick, high=140.0, length=0.35)
    snare = mix.hit("snare", ins.snare, tone=210.0, length=0.2, snap=0.8)
    rim = mix.hit("rim", ins.rim)
    hat = mix.hit("hat", ins.hat, length=0.05)
    ohat = mix.hit("ohat", ins.hat, length=0.3)
    shaker = mix.hit("shaker", ins.shaker)
    clap = mix.hit("clap", ins.clap)
    crash = mix.hit("crash", ins.crash, length=2.5)
    toms = [mix.hit("tom%d" % p, ins.tom, pitch=p, length=0.4) for p in (180.0, 140.0, 105.0)]

    def chords_for(section):
        return {"intro": BREAK, "A1": VERSE, "A2": VERSE, "B": MIDDLE, "break": BREAK,
                "A3": VERSE, "end": BREAK, "final": ["C"]}[section]

    # The sections of one steady beat: their parts, and the fill of their last bar.
    grids = {
        "A1": ([("drums", "X.......x.....o.", kick, 1.0), ("drums", "....x.......x...", rim, 0.8),
                ("drums", "xgogxgogxgogxgog", shaker, 0.6)], [("drums", "............xxxX", snare, 0.7)]),
        "B": ([("drums", "X.........x.....", kick, 1.0), ("drums", "........X.......", snare, 0.8),
               ("drums", "x.x.x.x.x.x.x.x.", hat, 0.4)], [("drums", "........x.x.xxXX", toms[1], 0.6)]),
        "break": ([("drums", "xgogxgogxgogxgog", shaker, 0.45), ("drums", "....x.......x...", rim, 0.5)],
                  [("drums", "........xxxxXXXX", snare, 0.55)]),
    }

    for section, i, b0, name, _, last_bar in each_bar(plan, chords_for):
        if section == "final":
            for j, m in enumerate(voicing("Cadd9", 52, 5)):
                mix.play("pad", b0, ins.pad, m, 4.0, 0.9, 1.0, release=2.5)
                mix.play("marimba", b0 + j * 0.08, ins.marimba, m + 12, 1.0, 0.9)
            mix.play("lead", b0, ins.celesta, note("C6"), 4.0, 1.0)
            mix.play("glock", b0 + 0.02, ins.glock, note("G6"), 4.0, 0.9)
            mix.play("bass", b0, ins.pluck, note("C2"), 3.0, 1.0, 1.0, bright=0.3, decay=1.5, damp=0.3)
            mix.drum("drums", b0, kick, 1.0)
            mix.drum("drums", b0, crash, 0.6)
            continue

        # Harmony: a soft pad and the marimba's running arpeggio.
        tones = voicing(name, 55, 4)
        for m in tones[:3]:
            mix.play("pad", b0, ins.pad, m, 4.0, 0.7, 1.0)
        arp_vel = 0.55 if section in ("intro", "break") else 0.7
        if section != "B":
            for s, k in enumerate(ARP):
                if k is not None:
                    accent = 1.0 if s % 4 == 0 else 0.7
                    mix.play("marimba", b0 + s / 4.0, ins.marimba, tones[k] + 12, 0.25, arp_vel * accent)
        else:
            for s in range(0, 16, 2):
                k = (0, 1, 2, 3, 2, 1, 2, 3)[s // 2]
                mix.play("pizz", b0 + s / 4.0, ins.pluck, tones[k], 0.5, 0.8, 0.5,
                         bright=0.5, decay=0.5, damp=0.03)

        # Bass: a bouncing upright, held notes in the quiet parts.
        root = _bass_root(name)
        if section in ("intro", "break"):
            if section == "break" or i >= 2:
                mix.play("bass", b0, ins.pluck, root, 3.5, 0.9, 0.95, bright=0.3, decay=1.4, damp=0.08)
        else:
            for s, iv, ln in BASS:
                mix.play("bass", b0 + s / 4.0, ins.pluck, root + iv, ln / 4.0,
                         1.0 if s % 4 == 0 else 0.8, 0.8, bright=0.35, decay=0.9, damp=0.04)

        # Tunes.
        if section in ("A1", "A2", "A3"):
            mix.line("lead", b0, TUNE_A[i], ins.celesta, 1.0, 0.7)
            if section == "A2":
                mix.line("glock", b0, TUNE_A[i], ins.glock, 0.7, 0.5, transpose=12)
            if section == "A3":
                mix.line("glock", b0, TUNE_A[i], ins.glock, 1.0, 0.5, transpose=12)
                # The flute holds the chord's third under the tune.
                root, intervals = chord(name, 0)
                third = next(m for m in range(64, 76) if m % 12 == (root + intervals[1]) % 12)
                mix.play("flute", b0, ins.flute, third, 3.8, 0.45, 0.95)
        elif section == "B":
            mix.line("flute", b0, TUNE_B[i], ins.flute, 1.0, 0.95)
            mix.line("glock", b0, TUNE_B[i].split()[0].split(":")[0] + ":4", ins.glock, 0.6, 0.5)
        elif section == "break":
            mix.line("glock", b0, BREAK_CALLS[i], ins.glock, 0.8, 0.6)
        elif section == "end":
            mix.line("lead", b0, ENDING[i], ins.celesta, 1.0, 0.75)
            mix.line("glock", b0, ENDING[i], ins.glock, 0.6, 0.5, transpose=12)
        elif section == "intro" and i == 3:
            mix.line("glock", b0, "r:8 F6:2 Ab6:2 C7:2 D7:2", ins.glock, 0.7, 0.6)

        # Drums.
        if section == "intro":
            if i >= 2:
                mix.pattern("drums", b0, "xgogxgogxgogxgog", shaker, 0.5)
            if i == 3:
                mix.pattern("drums", b0, "............xxXX", rim, 0.6)
        elif section in grids:
            drums(mix, b0, *grids[section], last_bar)
        elif section in ("A2", "A3", "end"):
            if i == 0:
                mix.drum("drums", b0, crash, 0.45)
            drums(mix, b0, [("drums", "X.....x.x.....o.", kick, 1.0), ("drums", "....X.......X...", snare, 0.8),
                            ("drums", "....x.......x...", clap, 0.3), ("drums", "x.x.x.x.x.x.x.o.", hat, 0.5),
                            ("drums", "..............x.", ohat, 0.25), ("drums", "goxogoxogoxogoxo", shaker, 0.4)])
            if last_bar and section != "end":
                for k, s in enumerate(range(8, 16, 2)):
                    mix.drum("drums", b0 + s / 4.0, toms[min(k, 2)], 0.7)

    return mix.master(bars * 4 - 4, tail=6.0, ir_length=2.4, ir_decay=0.8)
