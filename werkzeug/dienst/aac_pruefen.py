#!/usr/bin/env python3
"""Decodes an MP4/AAC file with Debian's ffmpeg and prints one line of JSON about its sound, for
tests that cannot decode AAC themselves (Wine has no decoder):

    /usr/bin/python3 werkzeug/dienst/aac_pruefen.py DATEI KANAELE

    {"frames": …, "dekodiert_frames": …, "angegeben_frames": …, "kanaele": …, "pegel": …,
     "frequenz_hz": …, "befund": …}

The decoded PCM (KANAELE channels, 48 kHz) is cut to the frames the file declares (mp4.py): the
decoder also returns the padding of the last AAC frame. "kanaele" is the file's own count, "pegel"
the largest absolute sample after the cut, "frequenz_hz" the tone's frequency on channel 0 (the median over
windows of 0.1 s; null without a stretch of sound), "befund" mp4.py's finding. Exit code 0 when decoded; 1 when the file
is unreadable or ffmpeg fails, with "fehler" in the line.
"""

import argparse
import array
import json
import subprocess
import sys
from pathlib import Path

import mp4

FFMPEG = "/usr/bin/ffmpeg"
RATE = mp4.SOLL_RATE
FFMPEG_FRIST_S = 300
# |sample| above this is sound; AAC turns digital silence into exact zeros or close to them.
SCHWELLE = 64
# Quiet stretches shorter than this belong to the sound around them: a tone passes near zero
# twice a period, and a low one stays there for a few samples.
BRUECKE = RATE // 100
MINDESTLAENGE = RATE // 10
FENSTER = RATE // 10


def laute_stuecke(x):
    """(start, end) of the maximal stretches of sound, quiet gaps under BRUECKE bridged, of at
    least MINDESTLAENGE samples."""
    stuecke = []
    anfang = letzter = None
    for i, wert in enumerate(x):
        if wert > SCHWELLE or wert < -SCHWELLE:
            if anfang is None:
                anfang = i
            elif i - letzter > BRUECKE:
                stuecke.append((anfang, letzter + 1))
                anfang = i
            letzter = i
    if anfang is not None:
        stuecke.append((anfang, letzter + 1))
    return [(a, e) for a, e in stuecke if e - a >= MINDESTLAENGE]


def frequenz(x):
    """Hz from the positive-going zero crossings, interpolated, in windows of 0.1 s inside the
    stretches of sound; the median over the windows, so that a window where a capture lost samples
    does not bend it. None without such a window."""
    werte = []
    for a, e in laute_stuecke(x):
        for anfang in range(a, e - FENSTER + 1, FENSTER):
            erster = letzter = None
            n = 0
            vorher = x[anfang]
            for i in range(anfang + 1, anfang + FENSTER):
                jetzt = x[i]
                if vorher < 0 <= jetzt:
                    t = i - 1 + vorher / (vorher - jetzt)
                    if erster is None:
                        erster = t
                    letzter = t
                    n += 1
                vorher = jetzt
            if n >= 2 and letzter > erster:
                werte.append((n - 1) / (letzter - erster) * RATE)
    if not werte:
        return None
    werte.sort()
    mitte = len(werte) // 2
    return werte[mitte] if len(werte) % 2 else (werte[mitte - 1] + werte[mitte]) / 2


def ausgeben(wert, code):
    print(json.dumps(wert, ensure_ascii=False), flush=True)
    return code


def main(argv=None):
    parser = argparse.ArgumentParser(description="Eine MP4/AAC-Datei mit ffmpeg dekodieren und ihren Ton prüfen")
    parser.add_argument("datei", type=Path, help="die MP4-Datei")
    parser.add_argument("kanaele", type=int, choices=range(1, 9), metavar="KANAELE",
                        help="Kanäle, in die ffmpeg dekodiert (1 bis 8); auch die erwartete Kanalzahl")
    args = parser.parse_args(argv)
    leer = {"frames": None, "dekodiert_frames": None, "angegeben_frames": None, "kanaele": None, "pegel": None,
            "frequenz_hz": None, "befund": None}
    try:
        daten = args.datei.read_bytes()
    except OSError as e:
        return ausgeben({**leer, "fehler": f"{args.datei} unlesbar: {e.strerror or e}"}, 1)
    pruefung = mp4.pruefen(daten, args.kanaele)
    angaben = {**leer, "angegeben_frames": pruefung["frames"], "kanaele": pruefung["kanaele"],
               "befund": pruefung["befund"]}

    befehl = [FFMPEG, "-v", "error", "-nostdin", "-i", str(args.datei), "-f", "s16le", "-acodec", "pcm_s16le",
              "-ac", str(args.kanaele), "-ar", str(RATE), "-"]
    try:
        lauf = subprocess.run(befehl, stdin=subprocess.DEVNULL, capture_output=True, timeout=FFMPEG_FRIST_S)
    except (OSError, subprocess.TimeoutExpired) as e:
        return ausgeben({**angaben, "fehler": f"ffmpeg: {e}"}, 1)
    if lauf.returncode != 0:
        meldung = lauf.stderr.decode("utf-8", "replace").strip() or f"Exit-Code {lauf.returncode}"
        return ausgeben({**angaben, "fehler": f"ffmpeg: {meldung}"}, 1)

    breite = 2 * args.kanaele
    pcm = array.array("h")
    pcm.frombytes(lauf.stdout[:len(lauf.stdout) // breite * breite])
    if sys.byteorder == "big":
        pcm.byteswap()
    dekodiert = len(pcm) // args.kanaele
    frames = dekodiert if pruefung["frames"] is None else min(dekodiert, pruefung["frames"])
    del pcm[frames * args.kanaele:]
    pegel = max(max(pcm), -min(pcm)) if pcm else 0
    hz = frequenz(pcm[0::args.kanaele])
    return ausgeben({**angaben, "frames": frames, "dekodiert_frames": dekodiert, "pegel": pegel,
                     "frequenz_hz": None if hz is None else round(hz, 3)}, 0)


if __name__ == "__main__":
    sys.exit(main())
