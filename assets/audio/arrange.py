"""The frame every tune is written in: its plan walked bar by bar, and the
drum grid of a section laid on each of its bars.

Placing order decides the bytes (jittered notes draw from the mix's random
stream), so both keep the order a tune gives them.
"""

from sequencer import sections


def each_bar(plan, progression):
    """Every bar of the plan in turn, as (section, index in the section,
    first beat, chord, next chord, whether it is the section's last bar).
    progression(section) gives the section's chords, repeated as needed."""
    at, _ = sections(plan)
    for section, length in plan:
        chords = progression(section)
        for i in range(length):
            yield (section, i, (at[section] + i) * 4.0, chords[i % len(chords)],
                   chords[(i + 1) % len(chords)], i == length - 1)


def drums(mix, beat, parts, fill=(), last_bar=False):
    """One bar of a drum grid: parts are (bus, pattern, sound, velocity); the
    fill, parts too, is added on the section's last bar."""
    for bus, text, sound, vel in list(parts) + (list(fill) if last_bar else []):
        mix.pattern(bus, beat, text, sound, vel)
