"""'Gorilla', the track of the hard game: heavy and driving.

E minor, 140 bpm. Jungle floor toms open it; a driven saw bass and muted
power-chord chugs play one riff (with the flat fifth for menace) under a saw
lead in the minor pentatonic. The middle section goes half-time on big open
chords C-D-Am-B. After a tom break and a last verse it stops on three hits
and a final E chord.
"""

import instruments as ins
from arrange import drums, each_bar
from sequencer import Mix, harmonise, note, phrase, sections

BPM = 140

VERSE = ["Em", "Em", "Em", "Em", "C", "D", "Em", "Em"]
MIDDLE = ["C", "D", "Am", "B", "C", "D", "Am", "B"]
SHIFT = {"Em": 0, "C": -4, "D": -2, "Am": 5, "B": -5}

# The E minor riff (with its flat fifth) only fits E; under the other chords
# the same rhythm plays root, fifth and octave, which fit any power chord.
RIFF = ["E2:2 E2:1 E2:1 G2:2 E2:2 A2:2 E2:1 E2:1 Bb2:2 A2:2",
        "E2:2 E2:1 E2:1 G2:2 E2:2 D3:2 B2:2 G2:2 A2:2"]
ROOT_RIFF = ["E2:2 E2:1 E2:1 E3:2 E2:2 B2:2 E2:1 E2:1 E3:2 B2:2",
             "E2:2 E2:1 E2:1 E3:2 E2:2 B2:2 E2:2 D3:2 B2:2"]
TUNE_A = [
    "E5:3 E5:3 G5:2 A5:3 G5:3 E5:2",
    "B5:4 A5:2 G5:2 E5:8",
    "E5:3 E5:3 G5:2 A5:3 B5:3 D6:2",
    "E6:8 D6:4 B5:4",
    "E6:3 D6:3 C6:2 G5:8",
    "D6:3 C6:3 A5:2 F#5:8",
    "G5:3 F#5:3 E5:2 D5:3 E5:5",
    "E5:12 r:4",
]
TUNE_B = [
    "G5:8 E5:4 G5:4", "A5:8 F#5:4 A5:4", "C6:8 B5:4 A5:4", "B5:12 D#6:4",
    "E6:8 D6:4 C6:4", "D6:8 C6:4 A5:4", "C6:6 B5:2 A5:4 E5:4", "F#5:8 D#5:4 B4:4",
]
# Stop-time ending: three hits, then the last chord in the next bar.
STOPS = [0.0, 1.0, 2.0]
# The floor toms' jungle figure, under the intro, the riff and the break.
JUNGLE = "X..x..X.x.X..x.."


def progression(section):
    return MIDDLE if section.startswith("B") else VERSE


def render(rng):
    plan = [("toms", 4), ("riff", 4), ("A1", 8), ("A2", 8), ("B1", 8), ("break", 4),
            ("A3", 8), ("B2", 8), ("end", 4), ("final", 1)]
    _, bars = sections(plan)
    mix = Mix(BPM, bars * 4, int(rng.integers(1 << 30)), tail=6.0)
    mix.bus("lead", -5.0, 0.05, 0.25, echo=(60.0 / BPM * 0.75, 0.25, 2))
    mix.bus("lead2", -12.0, -0.2, 0.25)
    mix.bus("gtrL", -10.0, -0.7, 0.08)
    mix.bus("gtrR", -10.0, 0.7, 0.08)
    mix.bus("bass", -7.0, 0.0, 0.03)
    mix.bus("brass", -12.0, 0.0, 0.3)
    mix.bus("drums", 0.0, 0.0, 0.15)
    mix.bus("toms", -2.0, 0.0, 0.25)

    kick = mix.hit("kick", ins.kick, punch=1.4, high=180.0, low=45.0, length=0.4)
    snare = mix.hit("snare", ins.snare, tone=170.0, length=0.35, snap=1.2, body=1.4)
    hat = mix.hit("hat", ins.hat, length=0.05)
    ohat = mix.hit("ohat", ins.hat, length=0.35)
    crash = mix.hit("crash", ins.crash, length=3.0)
    clap = mix.hit("clap", ins.clap)
    floor = mix.hit("floor", ins.tom, pitch=75.0, length=0.6)
    low = mix.hit("low", ins.tom, pitch=100.0, length=0.5)
    high = mix.hit("high", ins.tom, pitch=140.0, length=0.4)
    shaker = mix.hit("shaker", ins.shaker)
    # The sections of one steady beat: their parts, and the fill of their last bar.
    grids = {
        "toms": ([("toms", JUNGLE, floor, 1.0), ("toms", "......x.......x.", low, 0.7),
                  ("drums", "xoxoxoxoxoxoxoxo", shaker, 0.5)], [("toms", "........xxxxXXXX", high, 0.8)]),
        "break": ([("toms", JUNGLE, floor, 1.0), ("toms", "..x.....x.x...x.", low, 0.8),
                   ("drums", "....X.......X...", clap, 0.7)], [("drums", "xxxxxxxxXXXXXXXX", snare, 0.55)]),
        "riff": ([("drums", "X.......X.......", kick, 1.0), ("drums", "x.x.x.x.x.x.x.x.", hat, 0.6),
                  ("toms", JUNGLE, floor, 0.6)], [("drums", "........x.x.XXXX", snare, 0.8)]),
    }

    def riff(b0, name, variant, chug=True):
        shift = SHIFT[name]
        beat = b0
        for m, steps in phrase((RIFF if name == "Em" else ROOT_RIFF)[variant]):
            v = 1.0 if (beat - b0) % 1.0 == 0 else 0.8
            mix.play("bass", beat, ins.synth_bass, m + shift, steps / 4.0, v, 0.85,
                     cutoff=500.0, sweep=4.0, tau=0.06, drive=2.5)
            if chug:
                # Doubled, one guitar each side, as a heavy record does.
                for busname in ("gtrL", "gtrR"):
                    mix.play(busname, beat, ins.power_chord, m + shift, steps / 4.0, v, 0.8,
                             jitter=0.006, mute=True)
            beat += steps / 4.0

    def open_chord(b0, name, beats, vel=1.0):
        root = note("E2") + SHIFT[name]
        for busname in ("gtrL", "gtrR"):
            mix.play(busname, b0, ins.power_chord, root, beats, vel, 1.0, jitter=0.008)

    for section, i, b0, name, _, last_bar in each_bar(plan, progression):
        if section == "final":
            open_chord(b0, "Em", 4.0)
            mix.play("bass", b0, ins.synth_bass, note("E1"), 3.5, 1.0, 1.0, cutoff=400.0, drive=2.0)
            mix.play("lead", b0, ins.lead, note("E5"), 3.0, 0.9, 1.0, square=False, rolloff=3000.0)
            mix.play("lead2", b0, ins.lead, note("B4"), 3.0, 0.9, 1.0, square=False, rolloff=3000.0)
            for sound, v in ((kick, 1.0), (crash, 0.7), (floor, 1.0)):
                mix.drum("drums", b0, sound, v)
            continue

        # Bass and guitars.
        if section in ("riff", "A1", "A2", "A3", "break"):
            riff(b0, name, i % 2, chug=section not in ("riff", "break"))
            if section == "riff" and last_bar:
                open_chord(b0 + 3.5, "Em", 0.5, 0.8)
            if section.startswith("A") and (i == 0 or name != progression(section)[i - 1]):
                open_chord(b0, name, 0.5, 0.9)
        elif section.startswith("B"):
            open_chord(b0, name, 3.8)
            root = note("E2") + SHIFT[name]
            for k in range(8):
                mix.play("bass", b0 + k * 0.5, ins.synth_bass, root + (12 if k % 2 else 0), 0.5,
                         1.0 if k % 2 == 0 else 0.7, 0.8, cutoff=450.0, sweep=3.0, drive=2.5)
            if section == "B2":
                third = 3 if name in ("Am",) else 4
                for k, iv in enumerate((12, 12 + third, 19)):
                    mix.play("brass", b0, ins.brass, root + iv, 1.0, 0.7, 0.9)
                    mix.play("brass", b0 + 2.5, ins.brass, root + iv, 0.5, 0.6, 0.9)
        elif section == "end":
            if not last_bar:
                riff(b0, name, i % 2)
            else:
                for s in STOPS:
                    open_chord(b0 + s, "Em", 0.45)
                    mix.play("bass", b0 + s, ins.synth_bass, note("E2"), 0.45, 1.0, 1.0, drive=2.5)

        # Tunes.
        if section in ("A1", "A2", "A3"):
            mix.line("lead", b0, TUNE_A[i], ins.lead, 1.0, 0.9, square=False, rolloff=3000.0)
            if section != "A1":
                mix.line("lead2", b0, TUNE_A[i], ins.lead, 1.0, 0.9, transpose=-12, rolloff=2000.0)
        elif section.startswith("B"):
            mix.line("lead", b0, TUNE_B[i], ins.lead, 1.0, 0.95, square=False, rolloff=3500.0)
            mix.line("lead2", b0, harmonise(TUNE_B[i], name), ins.lead, 0.8, 0.95, rolloff=2000.0)

        # Drums: driving rock beat with jungle toms.
        if section in grids:
            drums(mix, b0, *grids[section], last_bar)
        elif section.startswith("A") or section == "end":
            if i == 0:
                mix.drum("drums", b0, crash, 0.6)
            if section == "end" and last_bar:
                for s in STOPS:
                    mix.drum("drums", b0 + s, kick, 1.0)
                    mix.drum("drums", b0 + s, crash if s == 0 else snare, 0.6)
                mix.pattern("toms", b0, "............XXXX", floor, 0.9)
                continue
            groove = [("drums", "X.x...x.X.x...x.", kick, 1.0), ("drums", "....X.......X...", snare, 1.0),
                      ("drums", "x.x.x.x.x.x.x.x.", hat, 0.7), ("drums", "..............x.", ohat, 0.35)]
            if section != "A1":
                groove.append(("toms", "x..x..x.x..x..x.", floor, 0.5))
            drums(mix, b0, groove, [("toms", "........XxXxXXXX", low, 0.8)], last_bar)
        elif section.startswith("B"):
            if i % 2 == 0:
                mix.drum("drums", b0, crash, 0.6)
            drums(mix, b0, [("drums", "X.....x.X.......", kick, 1.0), ("drums", "........X.......", snare, 1.0),
                            ("drums", "x.x.x.x.x.x.x.x.", ohat, 0.3), ("toms", "X.......X.x.....", floor, 0.7)],
                  [("toms", "........XXxxXXXX", high, 0.8)], last_bar)

    return mix.master(bars * 4 - 4, tail=4.5, ir_length=1.8, ir_decay=0.55)
