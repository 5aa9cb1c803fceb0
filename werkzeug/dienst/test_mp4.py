"""mp4.pruefen on files of FFmpeg's encoder and muxer (as Tandorel makes its chunks) and on crafted
ones: what it reads, what it finds, and that no damaged file gets past it with an exception; and
aac_pruefen.py, which decodes such files for the Windows tests."""

import json
import random
import struct
import subprocess
from pathlib import Path

import pytest

import mp4
from conftest import WIE_TANDOREL
from klient import PYTHON

AAC_PRUEFEN = Path(__file__).resolve().with_name("aac_pruefen.py")
SCHLUESSEL = {"ok", "befund", "dauer_ms", "frames", "kanaele", "rate", "aac_typ", "vorlauf_frames"}


# Boxes built by hand, as small as the reader allows

def box(typ, *teile):
    inhalt = b"".join(teile)
    return struct.pack(">I", 8 + len(inhalt)) + typ + inhalt


def voll(typ, version, *teile):
    return box(typ, bytes([version, 0, 0, 0]), *teile)


def zeitbox(typ, zeitmass, dauer, version=0):
    rest = bytes(80 if typ == b"mvhd" else 4)
    if version == 0:
        return voll(typ, 0, struct.pack(">IIII", 0, 0, zeitmass, dauer), rest)
    return voll(typ, version, struct.pack(">QQIQ", 0, 0, zeitmass, dauer), rest)


def elst(eintraege, version=0, anzahl=None):
    form = ">IiI" if version == 0 else ">QqI"
    return voll(b"elst", version, struct.pack(">I", len(eintraege) if anzahl is None else anzahl),
                *(struct.pack(form, dauer, medienzeit, 0x10000) for dauer, medienzeit in eintraege))


def asc(*felder):
    """An AudioSpecificConfig from (value, bits) pairs."""
    bits = "".join(format(wert, f"0{n}b") for wert, n in felder)
    bits += "0" * (-len(bits) % 8)
    return int(bits, 2).to_bytes(len(bits) // 8, "big")


LC_STEREO = asc((2, 5), (3, 4), (2, 4))
LC_MONO = asc((2, 5), (3, 4), (1, 4))


def deskriptor(tag, inhalt):
    return bytes([tag, len(inhalt)]) + inhalt


def esds(konfig=LC_STEREO, objekttyp=0x40, roh=None):
    dcd = deskriptor(0x04, bytes([objekttyp, 0x15]) + bytes(11) + deskriptor(0x05, konfig))
    return voll(b"esds", 0, roh if roh is not None else deskriptor(0x03, b"\x00\x01\x00" + dcd + deskriptor(6, b"\2")))


def mp4a(inhalt=None, kanaele=2, rate=48000, version=0, zusatz=b""):
    return box(b"mp4a", bytes(6), struct.pack(">HHH", 1, version, 0), bytes(4),
               struct.pack(">HHhHI", kanaele, 16, 0, 0, rate << 16), zusatz, esds() if inhalt is None else inhalt)


STANDARD_SCHNITT = elst([(1440000, 1024)])


def trak(eintrag=None, handler=b"soun", mdhd=None, schnitt=STANDARD_SCHNITT):
    teile = [box(b"tkhd", bytes(84))]
    if schnitt is not None:
        teile.append(box(b"edts", schnitt))
    mdia = box(b"mdia", mdhd or zeitbox(b"mdhd", 48000, 1441024),
               voll(b"hdlr", 0, bytes(4), handler, bytes(12), b"\0"),
               box(b"minf", box(b"stbl", voll(b"stsd", 0, struct.pack(">I", 1), eintrag or mp4a()))))
    return box(b"trak", *teile, mdia)


FTYP = box(b"ftyp", b"isom", bytes(4), b"isomiso2mp41")
MVHD = zeitbox(b"mvhd", 48000, 1440000)


def moov(*traks, mvhd=MVHD):
    return box(b"moov", mvhd, *(traks or (trak(),)))


def datei(*traks, mvhd=MVHD):
    return FTYP + moov(*traks, mvhd=mvhd)


def mit_kopf(groesse, typ, inhalt, gross=None):
    """A box whose header says what the test wants, whatever follows."""
    kopf = struct.pack(">I", groesse) + typ + (b"" if gross is None else struct.pack(">Q", gross))
    return kopf + inhalt


MOOV_INHALT = moov()[8:]


@pytest.mark.parametrize("daten, kanaele, erwartet", [
    pytest.param(datei(), 2, {"frames": 1440000, "dauer_ms": 30000.0, "vorlauf_frames": 1024}, id="Film zählt Frames"),
    pytest.param(datei(trak(mdhd=zeitbox(b"mdhd", 48000, 2**33 + 1024, 1), schnitt=elst([(2**33, 2048)], 1)),
                       mvhd=zeitbox(b"mvhd", 48000, 2**33, 1)), 2,
                 {"frames": 2**33, "vorlauf_frames": 2048}, id="Version 1 mit 64 Bit"),
    pytest.param(datei(trak(schnitt=elst([(48000, -1), (1440000, 1024), (480, 5000)]))), 2,
                 {"frames": 1440480, "vorlauf_frames": 1024}, id="leerer Schnitt spielt nichts"),
    pytest.param(datei(trak(schnitt=None, mdhd=zeitbox(b"mdhd", 44100, 44100 * 30)),
                       mvhd=zeitbox(b"mvhd", 10_000_000, 300_000_000)), 2,
                 {"frames": 1440000, "dauer_ms": 30000.0, "vorlauf_frames": None}, id="ohne Schnittliste: mdhd"),
    pytest.param(datei(trak(schnitt=elst([(30000, 1024)])), mvhd=zeitbox(b"mvhd", 1000, 30000)), 2,
                 {"frames": 1440000}, id="Film in ms"),
    pytest.param(datei(trak(schnitt=elst([(300_000_000, 1024)])), mvhd=zeitbox(b"mvhd", 10_000_000, 300_000_000)), 2,
                 {"frames": 1440000}, id="Film in 100 ns"),
    pytest.param(datei(trak(schnitt=elst([(1, 1024)])), mvhd=zeitbox(b"mvhd", 7, 1)), 2,
                 {"frames": 6857, "dauer_ms": pytest.approx(1000 / 7)}, id="gerundet"),
    pytest.param(datei(trak(mdhd=zeitbox(b"mdhd", 24000, 720512), schnitt=elst([(1440000, 512)]))), 2,
                 {"frames": 1440000, "vorlauf_frames": 1024}, id="Vorlauf im Zeitmaß der Spur"),
    pytest.param(FTYP + mit_kopf(0, b"moov", MOOV_INHALT), 2, {"frames": 1440000}, id="moov bis Dateiende"),
    pytest.param(FTYP + mit_kopf(1, b"moov", MOOV_INHALT, gross=16 + len(MOOV_INHALT)), 2, {"frames": 1440000},
                 id="64-Bit-Größe"),
    pytest.param(datei() + bytes(4), 2, {"frames": 1440000}, id="Nullen nach der letzten Box"),
    pytest.param(datei() + box(b"free"), 2, {"frames": 1440000}, id="leere Box am Ende"),
    pytest.param(datei(trak(mp4a(box(b"wave", esds()), version=1, zusatz=bytes(16)))), 2, {"kanaele": 2},
                 id="QuickTime-Eintrag mit wave"),
    pytest.param(datei(trak(mp4a(esds(LC_MONO)))), 1, {"kanaele": 1}, id="mp4a mit Vorlage 2 bei Mono"),
    pytest.param(datei(trak(mp4a(esds(asc((2, 5), (3, 4), (0, 4))), kanaele=1))), 1, {"kanaele": 1},
                 id="Belegung 0: Kanäle aus mp4a"),
    pytest.param(datei(trak(mp4a(esds(asc((2, 5), (15, 4), (48000, 24), (2, 4)))))), 2, {"rate": 48000},
                 id="Rate ausdrücklich"),
    pytest.param(datei(trak(mp4a(esds(asc((5, 5), (6, 4), (2, 4), (3, 4), (2, 5)))))), 2,
                 {"aac_typ": 5, "rate": 48000}, id="HE-AAC"),
    pytest.param(datei(trak(mp4a(esds(asc((29, 5), (6, 4), (1, 4), (3, 4), (2, 5)))))), 2,
                 {"aac_typ": 29, "kanaele": 2}, id="HE-AAC v2"),
    pytest.param(datei(trak(box(b"avc1", bytes(78)), handler=b"vide"), trak(), trak(handler=b"\0\0\0\0")), 2,
                 {"kanaele": 2}, id="andere Spuren daneben"),
    pytest.param(datei(trak(), mvhd=zeitbox(b"mvhd", 48000, 0)), None, {"frames": 1440000}, id="jede Kanalzahl"),
])
def test_lesbare_dateien(daten, kanaele, erwartet):
    e = mp4.pruefen(daten, kanaele)
    assert (e["ok"], e["befund"]) == (True, None)
    assert {k: e[k] for k in erwartet} == erwartet


def schnitt_mit_roh(inhalt):
    return datei(trak(schnitt=voll(b"elst", 0, inhalt)))


@pytest.mark.parametrize("daten, kanaele, befund, auch", [
    (b"", 2, "keine MP4-Datei (ftyp fehlt)", {}),
    (b"kodiert system 0 " * 4, 2, "keine MP4-Datei (ftyp fehlt)", {}),
    (FTYP, 2, "moov fehlt", {}),
    (datei()[:-1], 2, "Box moov überschreitet die Datei", {}),
    (FTYP + mit_kopf(1, b"moov", MOOV_INHALT, gross=2**64 - 1), 2, "Box moov überschreitet die Datei", {}),
    (FTYP + mit_kopf(1, b"moov", b"\0\0\0\0"), 2, "Box moov überschreitet die Datei", {}),
    (FTYP + mit_kopf(1, b"moov", MOOV_INHALT, gross=8), 2, "Box moov mit Größe 8", {}),
    (FTYP + mit_kopf(5, b"moov", MOOV_INHALT), 2, "Box moov mit Größe 5", {}),
    (FTYP + mit_kopf(0, b"mdat", moov()), 2, "moov fehlt", {}),
    (datei() + b"xyz", 2, "3 Byte nach der letzten Box in der Datei", {"frames": 1440000}),
    (FTYP + moov() + box(b"mdat", bytes(10))[:-1], 2, "Box mdat überschreitet die Datei",
     {"frames": 1440000, "kanaele": 2, "rate": 48000}),
    (FTYP + moov() + moov(), 2, "2 moov-Boxen", {}),
    (FTYP + box(b"moov", MVHD, mit_kopf(10**6, b"trak", trak()[8:])), 2, "Box trak überschreitet moov", {}),
    (FTYP + box(b"moov", MVHD, box(b"trak", mit_kopf(3, b"tkhd", bytes(84)))), 2, "Box tkhd mit Größe 3", {}),
    (FTYP + box(b"moov", trak()), 2, "mvhd fehlt", {}),
    (FTYP + box(b"moov", voll(b"mvhd", 0, bytes(4)), trak()), 2, "mvhd zu kurz", {}),
    (datei(mvhd=zeitbox(b"mvhd", 48000, 5, version=2)), 2, "mvhd Version 2 unbekannt", {}),
    (datei(trak(box(b"avc1", bytes(78)), handler=b"vide")), 2, "keine Tonspur", {}),
    (datei(trak(), trak()), 2, "2 Tonspuren", {}),
    (datei(trak(box(b"Opus", bytes(28)))), 2, "kein AAC (mp4a fehlt)", {"frames": 1440000}),
    (datei(trak(mp4a(esds(objekttyp=0x6B)))), 2, "kein MPEG-4-Audio (objectTypeIndication 0x6b)", {}),
    (datei(trak(mp4a(esds(asc((31, 5), (10, 6), (3, 4), (2, 4)))))), 2, "kein AAC-LC (Audiotyp 42)",
     {"aac_typ": 42, "kanaele": 2}),
    (datei(trak(mp4a(esds(LC_MONO)))), 2, "1 Kanal statt 2", {"kanaele": 1}),
    (datei(), 1, "2 Kanäle statt 1", {"kanaele": 2, "frames": 1440000}),
    (datei(trak(mp4a(esds(asc((2, 5), (4, 4), (2, 4))), rate=44100))), 2, "44100 Hz statt 48000", {"rate": 44100}),
    (datei(trak(mp4a(kanaele=1))), None, "Kanalzahl widersprüchlich: mp4a 1, AudioSpecificConfig 2", {}),
    (datei(trak(mp4a(rate=44100))), 2, "Abtastrate widersprüchlich: mp4a 44100 Hz, AudioSpecificConfig 48000 Hz", {}),
    (datei(trak(mp4a(esds(asc((2, 5), (3, 4), (9, 4)))))), None, "channelConfiguration 9 unbekannt", {}),
    (datei(trak(mp4a(esds(asc((2, 5), (13, 4), (2, 4)))))), 2, "samplingFrequencyIndex 13 ungültig", {}),
    (datei(trak(mp4a(esds(b"\x12")))), 2, "AudioSpecificConfig zu kurz", {}),
    (datei(trak(mp4a(esds(roh=b"\x03\x80\x80\x80\x80\x01")))), 2, "Deskriptor 0x03: Länge über 4 Byte", {}),
    (datei(trak(mp4a(esds(roh=b"\x03\x7f\x00\x01\x00")))), 2, "Deskriptor 0x03 überschreitet esds", {}),
    (datei(trak(mp4a(esds(roh=b"")))), 2, "ES-Deskriptor fehlt", {}),
    (datei(trak(mp4a(b""))), 2, "esds fehlt", {}),
    (datei(trak(mdhd=zeitbox(b"mdhd", 48000, 0), schnitt=None)), 2, "Dauer fehlt", {"kanaele": 2, "rate": 48000}),
    (datei(trak(mdhd=zeitbox(b"mdhd", 48000, 2**32 - 1), schnitt=None)), 2, "Dauer fehlt", {}),
    (datei(trak(schnitt=elst([(0, 1024)]))), 2, "Dauer fehlt", {}),
    (datei(mvhd=zeitbox(b"mvhd", 0, 0)), 2, "mvhd: Zeitmaß 0", {"kanaele": 2}),
    (schnitt_mit_roh(struct.pack(">I", 2**32 - 1) + bytes(12)), 2, "elst: 4294967295 Einträge überschreiten die Box",
     {"kanaele": 2}),
    (datei(trak(schnitt=elst([(1440000, -2)]))), 2, "elst: media_time -2", {}),
    (datei(trak(mp4a(esds(LC_MONO)), mdhd=zeitbox(b"mdhd", 48000, 0), schnitt=None)), 2, "Dauer fehlt; 1 Kanal statt 2",
     {}),
])
def test_befunde(daten, kanaele, befund, auch):
    e = mp4.pruefen(daten, kanaele)
    assert (e["ok"], e["befund"]) == (False, befund)
    assert {k: e[k] for k in auch} == auch


# Files as FFmpeg makes them

def test_tandorels_stueck_von_30_s(tondatei):
    assert mp4.pruefen(tondatei(2, 30 * 48000).read_bytes(), 2) == {
        "ok": True, "befund": None, "dauer_ms": 30000.0, "frames": 1440000, "kanaele": 2, "rate": 48000,
        "aac_typ": 2, "vorlauf_frames": 1024}


@pytest.mark.parametrize("frames", [100, 1024, 4800, 48000 * 7 + 1])
def test_kurze_stuecke_genau_auf_den_frame(tondatei, frames):
    e = mp4.pruefen(tondatei(1, frames).read_bytes(), 1)
    assert (e["ok"], e["frames"], e["dauer_ms"], e["vorlauf_frames"]) == (True, frames, frames / 48, 1024)


# What other movie timescales and a file without edit list give for 100 frames: the edit list in
# ms rounds them to 2 ms, and without it the track's duration holds the encoder's priming.
@pytest.mark.parametrize("optionen, frames, vorlauf", [
    (("-f", "mp4", "-movie_timescale", "10000000"), 100, 1024),
    (("-f", "mp4"), 96, 1024),
    (("-f", "mp4", "-movie_timescale", "48000", "-use_editlist", "0"), 1124, None),
])
def test_andere_zeitmasse(tondatei, optionen, frames, vorlauf):
    e = mp4.pruefen(tondatei(1, 100, optionen=optionen).read_bytes(), 1)
    assert (e["ok"], e["frames"], e["vorlauf_frames"]) == (True, frames, vorlauf)


@pytest.mark.parametrize("kanaele, rate, optionen, erwartet, befund", [
    (1, 48000, WIE_TANDOREL, 2, "1 Kanal statt 2"),
    (2, 44100, WIE_TANDOREL, 2, "44100 Hz statt 48000"),
    (2, 48000, ("-profile:a", "aac_main", *WIE_TANDOREL), 2, "kein AAC-LC (Audiotyp 1)"),
    (2, 48000, ("-c:a", "libmp3lame", *WIE_TANDOREL), 2, "kein MPEG-4-Audio (objectTypeIndication 0x6b)"),
    (1, 48000, ("-map", "0:a", "-map", "0:a", *WIE_TANDOREL), 1, "2 Tonspuren"),
])
def test_falsche_stuecke_von_ffmpeg(tondatei, kanaele, rate, optionen, erwartet, befund):
    e = mp4.pruefen(tondatei(kanaele, 48000, rate=rate, optionen=optionen).read_bytes(), erwartet)
    assert (e["ok"], e["befund"]) == (False, befund)


def test_beschaedigte_dateien_geben_befunde_ohne_ausnahme(tondatei):
    ganz = tondatei(1, 4800).read_bytes()
    moov = ganz.index(b"moov") - 4
    zufall = random.Random(7)
    beschaedigt = [ganz[:n] for n in range(len(ganz))]
    for _ in range(3000):
        kopie = bytearray(ganz)
        for _ in range(zufall.randint(1, 4)):
            kopie[zufall.randrange(moov, len(kopie))] = zufall.randrange(256)
        beschaedigt.append(bytes(kopie))
    for daten in beschaedigt:
        e = mp4.pruefen(daten, 1)
        assert set(e) == SCHLUESSEL
        assert e["ok"] == (e["befund"] is None)
        assert not (e["befund"] or "").startswith("Prüfung gescheitert"), (daten.hex(), e)
    assert not any(mp4.pruefen(ganz[:n], 1)["ok"] for n in range(len(ganz)))


# aac_pruefen.py

def aac_pruefen(datei, kanaele):
    lauf = subprocess.run([PYTHON, str(AAC_PRUEFEN), str(datei), str(kanaele)], capture_output=True, timeout=120)
    zeilen = lauf.stdout.decode().splitlines()
    assert len(zeilen) == 1, lauf
    return lauf.returncode, json.loads(zeilen[0])


def test_aac_pruefen_schneidet_auf_die_angegebenen_frames(tondatei):
    code, e = aac_pruefen(tondatei(2, 30 * 48000), 2)
    assert code == 0
    assert {k: e[k] for k in ("frames", "dekodiert_frames", "angegeben_frames", "kanaele", "befund")} == {
        "frames": 1440000, "dekodiert_frames": 1440768, "angegeben_frames": 1440000, "kanaele": 2, "befund": None}
    assert e["frequenz_hz"] == pytest.approx(440, abs=1)
    assert 3000 < e["pegel"] < 5000  # lavfi's sine has an amplitude of 1/8


@pytest.mark.parametrize("quelle, frequenz", [
    (r"aevalsrc=if(lt(t\,1)\,0\,0.25*sin(2*PI*440*t)):s=48000", 440),
    (r"aevalsrc=if(between(t\,1.5\,2.2)\,0\,0.25*sin(2*PI*440*t)):s=48000", 440),
    (r"aevalsrc=if(lt(t\,2.97)\,0\,0.25*sin(2*PI*440*t)):s=48000", None),
    ("anullsrc=r=48000:cl=mono", None),
])
def test_aac_pruefen_frequenz_nur_im_ton(tondatei, quelle, frequenz):
    code, e = aac_pruefen(tondatei(1, 3 * 48000, quelle=quelle), 1)
    assert (code, e["frames"]) == (0, 3 * 48000)
    if frequenz is None:
        assert e["frequenz_hz"] is None
    else:
        assert e["frequenz_hz"] == pytest.approx(frequenz, abs=1)
    assert (e["pegel"] == 0) == quelle.startswith("anullsrc")


def test_aac_pruefen_fehler(tmp_path):
    (tmp_path / "text.m4a").write_bytes(b"kodiert mic 0")
    code, e = aac_pruefen(tmp_path / "text.m4a", 1)
    assert (code, e["befund"]) == (1, "keine MP4-Datei (ftyp fehlt)")
    assert e["fehler"].startswith("ffmpeg: ")
    code, e = aac_pruefen(tmp_path / "fehlt.m4a", 1)
    assert code == 1 and "unlesbar" in e["fehler"]
