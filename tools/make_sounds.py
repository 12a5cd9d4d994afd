#!/usr/bin/env python3
"""Makes the game's sounds into content/audio (16-bit mono WAV, 22050 Hz).

Plain Python, no packages: every sound is a few oscillators and envelopes, and the noise
comes from a seeded generator, so a run writes the same bytes. Run it after changing a sound
and commit the files:  /usr/bin/python3 tools/make_sounds.py [output folder]
"""

import math
import os
import random
import struct
import sys
import wave

RATE = 22050
TAU = 2 * math.pi


def note(name):
    """Frequency of a note such as 'A4' or 'C#5'."""
    names = {"C": -9, "D": -7, "E": -5, "F": -4, "G": -2, "A": 0, "B": 2}
    semis = names[name[0]]
    rest = name[1:]
    if rest.startswith("#"):
        semis += 1
        rest = rest[1:]
    elif rest.startswith("b"):
        semis -= 1
        rest = rest[1:]
    return 440.0 * 2 ** ((semis + 12 * (int(rest) - 4)) / 12)


def buffer(seconds):
    return [0.0] * int(seconds * RATE)


def add(buf, start, samples, gain=1.0, wrap=False):
    """Mixes samples into buf from `start` seconds; with wrap the tail goes round (loops)."""
    i0 = int(start * RATE)
    n = len(buf)
    for k, v in enumerate(samples):
        i = i0 + k
        if i >= n:
            if not wrap:
                break
            i %= n
        buf[i] += v * gain


def tone(freq, seconds, shape="sine", attack=0.005, decay=None, sweep=0.0, vibrato=0.0):
    """One note: oscillator with an attack and an exponential (or linear) decay."""
    n = int(seconds * RATE)
    out = []
    phase = 0.0
    decay = seconds / 4 if decay is None else decay
    for i in range(n):
        t = i / RATE
        f = freq * (1 + sweep * t / seconds) * (1 + vibrato * math.sin(TAU * 5.5 * t))
        phase += f / RATE
        p = phase % 1.0
        if shape == "sine":
            v = math.sin(TAU * p)
        elif shape == "square":
            v = 1.0 if p < 0.5 else -1.0
        elif shape == "saw":
            v = 2 * p - 1
        elif shape == "triangle":
            v = 4 * abs(p - 0.5) - 1
        else:
            raise ValueError(shape)
        env = min(1.0, t / attack) if attack > 0 else 1.0
        env *= math.exp(-t / decay)
        env *= min(1.0, (seconds - t) / 0.01)  # no click at the cut
        out.append(v * env)
    return out


def noise(seconds, rng, decay, lowpass=0.5):
    """Filtered noise burst; lowpass 0..1 (1 = bright)."""
    n = int(seconds * RATE)
    out = []
    y = 0.0
    for i in range(n):
        t = i / RATE
        y += lowpass * (rng.uniform(-1, 1) - y)
        out.append(y * math.exp(-t / decay) * min(1.0, (seconds - t) / 0.01))
    return out


def bell(freq, seconds, decay=0.3):
    """A bell: a few inharmonic partials."""
    parts = [(1.0, 1.0), (2.76, 0.4), (5.4, 0.2), (8.93, 0.1)]
    out = [0.0] * int(seconds * RATE)
    for ratio, g in parts:
        for i, v in enumerate(tone(freq * ratio, seconds, decay=decay / ratio ** 0.5)):
            out[i] += v * g
    return out


def normalise(buf, peak):
    top = max(1e-9, max(abs(v) for v in buf))
    return [v * peak / top for v in buf]


def write(folder, name, buf):
    path = os.path.join(folder, name)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(max(-1.0, min(1.0, v)) * 32767)) for v in buf))
    return os.path.getsize(path)


# --- sound effects ------------------------------------------------------------------------


def pick_up():
    buf = buffer(0.16)
    add(buf, 0.0, tone(note("E6"), 0.08, "triangle", decay=0.05, sweep=0.3))
    add(buf, 0.05, tone(note("B6"), 0.11, "sine", decay=0.05), 0.8)
    return normalise(buf, 0.8)


def strike(kind, rng):
    if kind == "Fork":  # a metallic prod: a short ring over a tick
        buf = buffer(0.25)
        add(buf, 0.0, noise(0.04, rng, 0.01, 0.9), 0.6)
        add(buf, 0.0, bell(note("A5"), 0.25, decay=0.12), 0.7)
    elif kind == "Axe":  # a heavy chop: low thud and a crack
        buf = buffer(0.28)
        add(buf, 0.0, tone(110, 0.25, "sine", decay=0.06, sweep=-0.5))
        add(buf, 0.0, noise(0.12, rng, 0.03, 0.6), 0.8)
    elif kind == "Rod":  # a flick of the line: rising whistle and a plop
        buf = buffer(0.3)
        add(buf, 0.0, tone(700, 0.15, "sine", decay=0.08, sweep=1.2), 0.5)
        add(buf, 0.14, tone(300, 0.14, "sine", decay=0.04, sweep=-0.6))
    elif kind == "Scythe":  # a swish: a band of noise sweeping past
        buf = buffer(0.3)
        n = noise(0.3, rng, 0.12, 0.35)
        add(buf, 0.0, [v * math.sin(math.pi * i / len(n)) for i, v in enumerate(n)])
        add(buf, 0.18, tone(note("E6"), 0.1, "sine", decay=0.03), 0.25)
    else:
        raise ValueError(kind)
    return normalise(buf, 0.75)


def sell(rng):  # coins: a quick shower of high pings
    buf = buffer(0.45)
    for k in range(7):
        f = rng.choice([note("C7"), note("E7"), note("G6"), note("A6"), note("D7")])
        add(buf, k * 0.045 + rng.uniform(0, 0.01), bell(f, 0.2, decay=0.06), 0.6)
    return normalise(buf, 0.75)


def purchase():  # a till: two bright chimes
    buf = buffer(0.5)
    add(buf, 0.0, bell(note("G5"), 0.3, decay=0.15))
    add(buf, 0.12, bell(note("C6"), 0.38, decay=0.2))
    return normalise(buf, 0.75)


def level_up():  # a fanfare: rising arpeggio and a held chord
    buf = buffer(1.1)
    for k, n in enumerate(["C5", "E5", "G5"]):
        add(buf, k * 0.1, tone(note(n), 0.18, "square", decay=0.1), 0.3)
        add(buf, k * 0.1, tone(note(n), 0.18, "triangle", decay=0.1), 0.5)
    for n in ["C5", "E5", "G5", "C6"]:
        add(buf, 0.3, tone(note(n), 0.8, "square", decay=0.35, vibrato=0.004), 0.15)
        add(buf, 0.3, tone(note(n), 0.8, "triangle", decay=0.4), 0.3)
    return normalise(buf, 0.8)


def payment_tick():  # one coin dropped: a short high tick
    buf = buffer(0.06)
    add(buf, 0.0, tone(note("A6"), 0.05, "triangle", attack=0.001, decay=0.012))
    return normalise(buf, 0.6)


def button_click(rng):
    buf = buffer(0.05)
    add(buf, 0.0, noise(0.02, rng, 0.004, 0.8), 0.5)
    add(buf, 0.0, tone(1800, 0.04, "sine", attack=0.001, decay=0.008))
    return normalise(buf, 0.6)


def weak_warning():  # two low falling buzzes
    buf = buffer(0.55)
    for k in range(2):
        add(buf, k * 0.25, tone(220, 0.2, "saw", decay=0.12, sweep=-0.25), 0.6)
        add(buf, k * 0.25, tone(110, 0.2, "square", decay=0.12, sweep=-0.25), 0.3)
    return normalise(buf, 0.7)


# --- music loops ---------------------------------------------------------------------------


def music(chords, melody, bpm, bars, rng, bright):
    """A loop of `bars` bars of 4 beats: pad chords, a bass on each beat, a bell melody."""
    beat = 60.0 / bpm
    length = bars * 4 * beat
    buf = buffer(length)
    for b, chord in enumerate(chords):
        t0 = b * 4 * beat
        for n in chord:
            add(buf, t0, tone(note(n), 4 * beat, "triangle", attack=0.2, decay=4 * beat), 0.12,
                wrap=True)
        root = note(chord[0]) / 2
        for k in range(4):
            add(buf, t0 + k * beat, tone(root, beat * 0.9, "saw" if bright else "sine",
                                         decay=beat * 0.3), 0.25 if bright else 0.35, wrap=True)
        if bright:  # off-beat hats
            for k in range(4):
                add(buf, t0 + (k + 0.5) * beat, noise(0.05, rng, 0.01, 0.95), 0.08, wrap=True)
    for start, n, beats in melody:
        add(buf, start * beat, bell(note(n), beats * beat, decay=beats * beat * 0.4), 0.25,
            wrap=True)
    return normalise(buf, 0.6)


def level_music(rng):
    chords = [["A3", "C4", "E4"], ["F3", "A3", "C4"], ["C4", "E4", "G4"], ["G3", "B3", "D4"]]
    melody = [(0, "E5", 1), (1, "A5", 1), (2, "C6", 2), (4, "A5", 1), (5, "F5", 1), (6, "C5", 2),
              (8, "E5", 1), (9, "G5", 1), (10, "C6", 1), (11, "E6", 1), (12, "D6", 2),
              (14, "B5", 2)]
    return music(chords, melody, 120, 4, rng, bright=True)


def menu_music(rng):
    chords = [["D3", "F3", "A3"], ["A#2", "D3", "F3"], ["G2", "A#2", "D3"], ["A2", "C#3", "E3"]]
    melody = [(0, "A4", 2), (2, "F4", 2), (4, "D5", 3), (8, "D5", 2), (10, "A#4", 2),
              (12, "C#5", 4)]
    return music(chords, melody, 120, 4, rng, bright=False)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "content", "audio")
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(1717)
    sounds = {
        "PickUp.wav": pick_up(),
        "StrikeFork.wav": strike("Fork", rng),
        "StrikeAxe.wav": strike("Axe", rng),
        "StrikeRod.wav": strike("Rod", rng),
        "StrikeScythe.wav": strike("Scythe", rng),
        "Sell.wav": sell(rng),
        "Purchase.wav": purchase(),
        "LevelUp.wav": level_up(),
        "PaymentTick.wav": payment_tick(),
        "ButtonClick.wav": button_click(rng),
        "WeakWarning.wav": weak_warning(),
        "MusicLevel.wav": level_music(rng),
        "MusicMenu.wav": menu_music(rng),
    }
    total = 0
    for name, buf in sounds.items():
        size = write(folder, name, buf)
        total += size
        print(f"{name:18} {len(buf) / RATE:5.2f} s {size:8d} bytes")
    print(f"total {total} bytes")


if __name__ == "__main__":
    main()
