#!/usr/bin/env python3
"""Writes the short feedback sounds and the five order-ready board sounds (16-bit mono PCM,
44.1 kHz) into this folder.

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


def mix(*parts):
    """Sums sample lists of different lengths, each starting at its offset in seconds."""
    length = max(int(RATE * offset) + len(samples) for offset, samples in parts)
    out = [0.0] * length
    for offset, samples in parts:
        start = int(RATE * offset)
        for i, v in enumerate(samples):
            out[start + i] += v
    return out


def bell_tone(freq, length, level):
    # A struck bell: the fundamental with two inharmonic partials that die away sooner.
    base = tone(freq, length, decay=length / 2.5, level=level)
    upper = tone(freq * 2.76, length, decay=length / 6, level=level * 0.25)
    hum = tone(freq * 0.5, length, decay=length / 2, level=level * 0.15)
    return [a + b + c for a, b, c in zip(base, upper, hum)]


def board_chime():
    return mix((0.0, bell_tone(1046.5, 0.9, 0.35)), (0.12, bell_tone(1568.0, 0.9, 0.3)))


def board_bell():
    # Ding-dong: a high note, then a lower one.
    return mix((0.0, bell_tone(784.0, 1.0, 0.4)), (0.45, bell_tone(622.3, 1.2, 0.4)))


def board_rising():
    notes = [523.25, 659.25, 783.99, 1046.5]
    return mix(*[(i * 0.12, bell_tone(f, 0.7, 0.2)) for i, f in enumerate(notes)])


def board_fanfare():
    def brass(freq, length):
        parts = [tone(freq * k, length, decay=length, attack=0.02, level=0.3 / k) for k in (1, 2, 3)]
        return [sum(v) for v in zip(*parts)]
    return mix((0.0, brass(523.25, 0.16)), (0.18, brass(523.25, 0.16)),
               (0.36, brass(659.25, 0.16)), (0.54, brass(783.99, 0.6)))


def board_notify():
    return mix((0.0, tone(987.8, 0.12, decay=0.06, level=0.4)),
               (0.14, tone(1318.5, 0.25, decay=0.1, level=0.4)))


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
    write("board-chime.wav", board_chime())
    write("board-bell.wav", board_bell())
    write("board-rising.wav", board_rising())
    write("board-fanfare.wav", board_fanfare())
    write("board-notify.wav", board_notify())
