"""The menu tune: calm, D major, 80 bpm.

Tine piano chords over a warm pad and a soft sub bass; a breathy flute sings
a slow tune, later doubled by a celesta with a gentle eighth-note arpeggio.
Light kick, rim and shaker join in the middle. The last bars slow the
harmony down and settle on a long D major seventh, so when the menu starts
the tune again the join is soft.
"""

import instruments as ins
from arrange import drums, each_bar
from sequencer import Mix, note, sections, voicing

BPM = 80

INTRO = ["Dmaj7", "Bm7", "Gmaj7", "Asus4"]
VERSE = ["Dmaj7", "Bm7", "Gmaj7", "Asus4", "Dmaj7", "Bm7", "Em7", "A7"]
MIDDLE = ["Gmaj7", "F#m7", "Em7", "Bm7", "Gmaj7", "F#m7", "Em7", "Asus4"]
OUTRO = ["Gmaj7", "A", "Dmaj7"]

TUNE_A = [
    "F#5:6 E5:2 D5:4 A4:4", "B4:6 C#5:2 D5:4 F#5:4", "E5:8 D5:4 B4:4", "A4:12 r:4",
    "F#5:6 A5:2 C#6:4 A5:4", "B5:6 A5:2 F#5:4 D5:4", "G5:6 F#5:2 E5:4 D5:4", "E5:8 C#5:4 A4:4",
]
TUNE_B = [
    "B5:8 A5:4 G5:4", "A5:8 F#5:4 E5:4", "G5:6 F#5:2 E5:4 B4:4", "D5:12 r:4",
    "D6:6 C#6:2 B5:4 G5:4", "C#6:6 B5:2 A5:4 F#5:4", "B5:6 A5:2 G5:4 E5:4", "A5:8 G5:4 E5:4",
]
TUNE_END = ["B5:8 A5:8", "G5:4 F#5:4 E5:8", "F#5:16"]
BASS = [(0, 0, 10), (10, 7, 2), (12, 12, 4)]
ARP = [0, 1, 2, 3, 2, 1, 2, 3]


def _root(name):
    letter = name[0] + (name[1] if name[1:2] in ("#", "b") else "")
    m = note(letter + "2")
    return m if m <= note("F#2") else m - 12


def render(rng):
    plan = [("intro", 4), ("A1", 8), ("B", 8), ("A2", 8), ("outro", 3), ("final", 1)]
    _, bars = sections(plan)
    mix = Mix(BPM, bars * 4, int(rng.integers(1 << 30)), tail=8.0)
    mix.bus("flute", -8.0, -0.1, 0.4)
    mix.bus("celesta", -8.0, 0.35, 0.45)
    mix.bus("ep", -9.0, -0.25, 0.3)
    mix.bus("pad", -14.0, 0.0, 0.5)
    mix.bus("bass", -10.0, 0.0, 0.05)
    mix.bus("drums", 0.0, 0.0, 0.2)

    kick = mix.hit("kick", ins.kick, punch=0.3, high=110.0, length=0.35)
    rim = mix.hit("rim", ins.rim)
    shaker = mix.hit("shaker", ins.shaker, length=0.1)
    brush = mix.hit("brush", ins.brush, length=0.35)

    progressions = {"intro": INTRO, "A1": VERSE, "B": MIDDLE, "A2": VERSE, "outro": OUTRO, "final": ["Dmaj7"]}
    for section, i, b0, name, _, _ in each_bar(plan, lambda section: progressions[section]):
        tones = voicing(name, 54, 4)

        if section == "final":
            for j, m in enumerate(tones):
                mix.play("ep", b0 + j * 0.12, ins.epiano, m, 5.0, 0.6, 1.0, bright=1.3)
                mix.play("pad", b0, ins.pad, m, 4.0, 0.6, 1.0, release=3.0, rolloff=2500.0)
            mix.play("bass", b0, ins.sub_bass, note("D2"), 4.0, 0.9, 1.0)
            mix.play("celesta", b0 + 0.5, ins.celesta, note("A6"), 2.0, 0.6)
            mix.play("celesta", b0 + 1.0, ins.celesta, note("F#6"), 2.0, 0.5)
            continue

        for m in tones[:3]:
            mix.play("pad", b0, ins.pad, m, 4.0, 0.6, 1.0, attack=1.0, rolloff=2500.0)
        # Piano: the chord on one, its top tones on the and of two and on four.
        for j, m in enumerate(tones):
            mix.play("ep", b0 + j * 0.03, ins.epiano, m, 1.5, 0.55, 1.0, bright=1.3)
        for m in tones[1:]:
            mix.play("ep", b0 + 1.5, ins.epiano, m, 1.0, 0.35, 1.0, bright=1.3)
            mix.play("ep", b0 + 3.0, ins.epiano, m, 1.0, 0.4, 1.0, bright=1.3)

        if section != "intro" or i >= 2:
            root = _root(name)
            for s, iv, ln in BASS:
                mix.play("bass", b0 + s / 4.0, ins.sub_bass, root + iv, ln / 4.0, 0.9, 0.9)

        if section in ("A1", "A2"):
            mix.line("flute", b0, TUNE_A[i], ins.flute, 1.0, 0.95)
        elif section == "B":
            mix.line("flute", b0, TUNE_B[i], ins.flute, 1.0, 0.95)
        elif section == "outro":
            mix.line("flute", b0, TUNE_END[i], ins.flute, 0.9, 0.95)
        if section == "A2":
            mix.line("celesta", b0, TUNE_A[i], ins.celesta, 0.6, 0.9, transpose=12)
        if section in ("B", "A2"):
            for s, k in enumerate(ARP):
                mix.play("celesta", b0 + s * 0.5, ins.celesta, tones[k] + 12, 0.5, 0.35 + 0.1 * (s % 2 == 0))

        if section in ("B", "A2"):
            drums(mix, b0, [("drums", "X.........x.....", kick, 0.8), ("drums", "........x.......", rim, 0.5),
                            ("drums", "..o...x...o...x.", shaker, 0.5), ("drums", "....o.......o...", brush, 0.5)])
        elif section == "outro" and i == 0:
            mix.pattern("drums", b0, "X...............", kick, 0.7)

    return mix.master(bars * 4 - 4, tail=7.0, ir_length=3.0, ir_decay=1.0)
