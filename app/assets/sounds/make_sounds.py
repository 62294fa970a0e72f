#!/usr/bin/env python3
"""Writes the three short feedback sounds (16-bit mono PCM, 44.1 kHz) into this folder.

Run it again only to change a sound; the .wav files are committed. The output is the same on every
run (fixed noise seed), so a rerun without changes leaves the files untouched.
"""
import math
import os
import random
import struct
import wave

RATE = 44100


def envelope(t, attack, length, decay):
    if t < attack:
        return t / attack
    return math.exp(-(t - attack) / decay) * max(0.0, 1.0 - t / length)


def tone(freq, length, decay, attack=0.002, level=0.6):
    n = int(RATE * length)
    return [level * envelope(i / RATE, attack, length, decay) * math.sin(2 * math.pi * freq * i / RATE)
            for i in range(n)]


def click():
    rng = random.Random(7)
    n = int(RATE * 0.030)
    out = []
    for i in range(n):
        t = i / RATE
        body = math.sin(2 * math.pi * 1800 * t) * math.exp(-t / 0.004)
        tick = rng.uniform(-1, 1) * math.exp(-t / 0.0015)
        out.append(0.55 * body + 0.25 * tick)
    return out


def error():
    # Two falling notes with a little odd harmonic, so they sound firmer than the success chime.
    def note(freq, length):
        base = tone(freq, length, decay=0.09, level=0.45)
        third = tone(freq * 3, length, decay=0.05, level=0.12)
        return [a + b for a, b in zip(base, third)]
    gap = [0.0] * int(RATE * 0.025)
    return note(440, 0.13) + gap + note(311, 0.18)


def success():
    gap = [0.0] * int(RATE * 0.015)
    return tone(880, 0.11, decay=0.08, level=0.45) + gap + tone(1318.5, 0.22, decay=0.12, level=0.45)


def write(name, samples):
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), name)
    frames = b"".join(struct.pack("<h", int(max(-1.0, min(1.0, s)) * 32767)) for s in samples)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames)


if __name__ == "__main__":
    write("click.wav", click())
    write("error.wav", error())
    write("success.wav", success())
