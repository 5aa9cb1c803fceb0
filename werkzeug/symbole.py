#!/usr/bin/env python3
"""Draws the program's three icons and writes them as .ico files:

    symbole.py ORDNER

programm.ico         16 to 256 px: a round dark badge with a light two-tone disc
aufnahme_hell.ico    16 to 32 px: a disc, upper half dark, lower half blue-grey (light taskbar)
aufnahme_dunkel.ico  16 to 32 px: the same disc with a white upper half (dark taskbar)

Standard library only. Sizes below 256 are stored as 32-bit DIBs, 256 as PNG, as Windows expects."""

import struct
import sys
import zlib
from pathlib import Path

DUNKEL = (0x1F, 0x2A, 0x37)
HELL = (0xF3, 0xF4, 0xF6)
HELLGRAU = (0xB8, 0xC6, 0xD8)
BLAUGRAU = (0x5B, 0x75, 0x94)
WEISS = (0xFF, 0xFF, 0xFF)
UEBERABTASTUNG = 4


def scheibe(oben, unten, radius):
    """A disc of the given radius (share of the half size) around the centre, split at its middle."""

    def farbe(x, y):
        if x * x + y * y > radius * radius:
            return None
        return oben if y < 0 else unten

    return farbe


def plakette(x, y):
    """The program icon: the dark badge, and on it the light two-tone disc."""
    innen = scheibe(HELL, HELLGRAU, 0.56)(x, y)
    if innen:
        return innen
    return DUNKEL if x * x + y * y <= 0.98 * 0.98 else None


def zeichnen(motiv, groesse):
    """RGBA rows, top first, each pixel averaged over a grid of samples for smooth edges."""
    zeilen = []
    n = UEBERABTASTUNG
    for py in range(groesse):
        zeile = []
        for px in range(groesse):
            summe = [0, 0, 0]
            deckend = 0
            for sy in range(n):
                for sx in range(n):
                    x = ((px + (sx + 0.5) / n) / groesse) * 2 - 1
                    y = ((py + (sy + 0.5) / n) / groesse) * 2 - 1
                    f = motiv(x, y)
                    if f:
                        deckend += 1
                        for i in range(3):
                            summe[i] += f[i]
            if deckend:
                zeile.append((*[round(s / deckend) for s in summe], round(255 * deckend / (n * n))))
            else:
                zeile.append((0, 0, 0, 0))
        zeilen.append(zeile)
    return zeilen


def als_dib(zeilen):
    groesse = len(zeilen)
    kopf = struct.pack("<IiiHHIIiiII", 40, groesse, groesse * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    farben = bytearray()
    for zeile in reversed(zeilen):  # DIBs run bottom-up
        for r, g, b, a in zeile:
            farben += bytes((b, g, r, a))
    # The AND mask, all zero: the alpha channel decides. Rows are padded to 32 bits.
    maske = bytes(((groesse + 31) // 32) * 4 * groesse)
    return kopf + bytes(farben) + maske


def als_png(zeilen):
    def block(art, daten):
        return struct.pack(">I", len(daten)) + art + daten + struct.pack(">I", zlib.crc32(art + daten) & 0xFFFFFFFF)

    groesse = len(zeilen)
    roh = b"".join(b"\x00" + bytes(v for p in zeile for v in p) for zeile in zeilen)
    kopf = struct.pack(">IIBBBBB", groesse, groesse, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + block(b"IHDR", kopf) + block(b"IDAT", zlib.compress(roh, 9)) + block(b"IEND", b"")


def ico(motiv, groessen):
    bilder = []
    for g in groessen:
        zeilen = zeichnen(motiv, g)
        bilder.append((g, als_png(zeilen) if g >= 256 else als_dib(zeilen)))
    kopf = struct.pack("<HHH", 0, 1, len(bilder))
    verzeichnis = b""
    versatz = 6 + 16 * len(bilder)
    for g, daten in bilder:
        seite = 0 if g >= 256 else g
        verzeichnis += struct.pack("<BBBBHHII", seite, seite, 0, 0, 1, 32, len(daten), versatz)
        versatz += len(daten)
    return kopf + verzeichnis + b"".join(d for _, d in bilder)


def main(argv):
    if len(argv) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    ordner = Path(argv[0])
    ordner.mkdir(parents=True, exist_ok=True)
    klein = [16, 20, 24, 32]
    dateien = {
        "programm.ico": (plakette, klein + [40, 48, 64, 256]),
        "aufnahme_hell.ico": (scheibe(DUNKEL, BLAUGRAU, 0.9), klein),
        "aufnahme_dunkel.ico": (scheibe(WEISS, BLAUGRAU, 0.9), klein),
    }
    for name, (motiv, groessen) in dateien.items():
        (ordner / name).write_bytes(ico(motiv, groessen))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
