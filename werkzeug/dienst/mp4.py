"""What the service checks in an uploaded chunk: an MP4 file with one AAC audio track of the
expected channel count at 48 kHz, and how long it plays, read from the file's boxes alone.

Every size and count read from the data is checked against the data before it is used, and the
walk follows a fixed path (moov/trak/mdia/minf/stbl/stsd/mp4a/esds), so it never nests deeper than
that path: damaged or hostile files end in a finding, never in an exception or a long loop.
"""

import math
import struct

SOLL_RATE = 48000
RATEN = (96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350)
# channelConfiguration -> channels; 0 leaves them to a program config element, the rest are reserved.
KANALBELEGUNG = {1: 1, 2: 2, 3: 3, 4: 4, 5: 5, 6: 6, 7: 8, 11: 7, 12: 8, 13: 24, 14: 8}
AAC_LC, HE_AAC, HE_AAC_V2 = 2, 5, 29
MPEG4_AUDIO = 0x40
DESKRIPTOR_NAMEN = {0x03: "ES-Deskriptor", 0x04: "DecoderConfigDescriptor", 0x05: "AudioSpecificConfig"}


class Kaputt(Exception):
    """Stops reading with a finding; None when the finding that explains it is already noted."""

    def __init__(self, befund):
        super().__init__(befund)
        self.befund = befund


class Kinder(list):
    """(type, content start, content end) of a container's boxes; `kaputt` when the walk stopped
    at a bad box, whose finding is already noted."""
    kaputt = False


def name(typ):
    text = typ.decode("latin-1")
    return text if text.isascii() and text.isprintable() else "0x" + typ.hex()


def zahl(d, pos, n, ende, was):
    if pos + n > ende:
        raise Kaputt(f"{was} zu kurz")
    return int.from_bytes(d[pos:pos + n], "big")


def boxen(d, anfang, ende, wo, befunde):
    """The boxes from anfang to ende inside the container `wo` (None: the file itself)."""
    kinder = Kinder()
    ueber = "die Datei" if wo is None else wo
    pos = anfang
    # Each turn moves on by at least the 8 bytes of a header.
    while ende - pos >= 8:
        groesse = int.from_bytes(d[pos:pos + 4], "big")
        typ = d[pos + 4:pos + 8]
        kopf = 8
        if groesse == 1:
            if ende - pos < 16:
                befunde.append(f"Box {name(typ)} überschreitet {ueber}")
                kinder.kaputt = True
                return kinder
            groesse = int.from_bytes(d[pos + 8:pos + 16], "big")
            kopf = 16
        elif groesse == 0:
            groesse = ende - pos  # to the end of the file, or here of its container
        if groesse < kopf:
            befunde.append(f"Box {name(typ)} mit Größe {groesse}")
            kinder.kaputt = True
            return kinder
        if groesse > ende - pos:
            befunde.append(f"Box {name(typ)} überschreitet {ueber}")
            kinder.kaputt = True
            return kinder
        kinder.append((typ, pos + kopf, pos + groesse))
        pos += groesse
    # A few zero bytes after the last box are an old QuickTime terminator; anything else is not.
    if any(d[pos:ende]):
        befunde.append(f"{ende - pos} Byte nach der letzten Box in {'der Datei' if wo is None else wo}")
        kinder.kaputt = True
    return kinder


def erstes(kinder, typ):
    for t, a, e in kinder:
        if t == typ:
            return a, e
    return None


def noetig(kinder, typ):
    gefunden = erstes(kinder, typ)
    if gefunden is None:
        raise Kaputt(None if kinder.kaputt else f"{typ.decode()} fehlt")
    return gefunden


def pfad(d, kinder, typen, befunde):
    """The content of the box reached through `typen`, each one inside the one before."""
    for i, typ in enumerate(typen):
        a, e = noetig(kinder, typ)
        if i == len(typen) - 1:
            return a, e
        kinder = boxen(d, a, e, typ.decode(), befunde)


def in_frames(wert, zeitmass):
    # Exact where the timescale divides evenly, else rounded half up.
    n = wert * SOLL_RATE
    return n // zeitmass if n % zeitmass == 0 else (2 * n + zeitmass) // (2 * zeitmass)


def zeitkopf(d, a, e, was):
    """(timescale, duration) of an mvhd or mdhd box; duration None when all ones ("unknown")."""
    version = zahl(d, a, 1, e, was)
    if version == 0:
        zeitmass, dauer, unbekannt = zahl(d, a + 12, 4, e, was), zahl(d, a + 16, 4, e, was), 2**32 - 1
    elif version == 1:
        zeitmass, dauer, unbekannt = zahl(d, a + 20, 4, e, was), zahl(d, a + 24, 8, e, was), 2**64 - 1
    else:
        raise Kaputt(f"{was} Version {version} unbekannt")
    return zeitmass, (None if dauer == unbekannt else dauer)


def schnittliste(d, a, e):
    """(sum of the played segments' durations, first played media_time) of an elst box, or None
    when it has no entries."""
    version = zahl(d, a, 1, e, "elst")
    if version not in (0, 1):
        raise Kaputt(f"elst Version {version} unbekannt")
    anzahl = zahl(d, a + 4, 4, e, "elst")
    if anzahl == 0:
        return None
    feld = 4 if version == 0 else 8  # segment_duration and media_time; media_rate has 4 bytes
    breite = 2 * feld + 4
    if anzahl * breite > e - (a + 8):
        raise Kaputt(f"elst: {anzahl} Einträge überschreiten die Box")
    summe, erste = 0, None
    for i in range(anzahl):
        pos = a + 8 + i * breite
        dauer = int.from_bytes(d[pos:pos + feld], "big")
        medienzeit = int.from_bytes(d[pos + feld:pos + 2 * feld], "big", signed=True)
        if medienzeit == -1:
            continue  # an empty edit plays nothing of the track
        if medienzeit < 0:
            raise Kaputt(f"elst: media_time {medienzeit}")
        summe += dauer
        if erste is None:
            erste = medienzeit
    return summe, erste


def dauer_lesen(d, erg, film_zeitmass, trak, mdia, befunde):
    medien_zeitmass, medien_dauer = zeitkopf(d, *noetig(mdia, b"mdhd"), "mdhd")
    liste = None
    edts = erstes(trak, b"edts")
    if edts is not None:
        elst = erstes(boxen(d, *edts, "edts", befunde), b"elst")
        if elst is not None:
            liste = schnittliste(d, *elst)
    if liste is not None:
        # The edit list counts in the movie's timescale, its media_time in the track's.
        dauer, erste = liste
        if film_zeitmass == 0:
            raise Kaputt("mvhd: Zeitmaß 0")
        if erste is not None and medien_zeitmass:
            erg["vorlauf_frames"] = in_frames(erste, medien_zeitmass)
        zeitmass = film_zeitmass
    else:
        dauer, zeitmass = medien_dauer, medien_zeitmass
        if zeitmass == 0:
            raise Kaputt("mdhd: Zeitmaß 0")
    if not dauer:
        raise Kaputt("Dauer fehlt")
    erg["dauer_ms"] = dauer * 1000 / zeitmass
    erg["frames"] = in_frames(dauer, zeitmass)


class Bits:
    def __init__(self, d, anfang, ende):
        self.d, self.pos, self.ende = d, anfang * 8, ende * 8

    def lesen(self, n):
        if self.pos + n > self.ende:
            raise Kaputt("AudioSpecificConfig zu kurz")
        wert = 0
        for _ in range(n):
            wert = (wert << 1) | ((self.d[self.pos >> 3] >> (7 - (self.pos & 7))) & 1)
            self.pos += 1
        return wert

    def audiotyp(self):
        typ = self.lesen(5)
        return 32 + self.lesen(6) if typ == 31 else typ

    def rate(self):
        index = self.lesen(4)
        if index == 15:
            return self.lesen(24)
        if index >= len(RATEN):
            raise Kaputt(f"samplingFrequencyIndex {index} ungültig")
        return RATEN[index]


def deskriptor(d, anfang, ende, tag, wo):
    """Content (start, end) of the first descriptor with this tag between anfang and ende."""
    pos = anfang
    while pos < ende:  # each turn moves on by at least tag and one length byte
        gefunden = d[pos]
        laenge, pos = 0, pos + 1
        for _ in range(4):
            if pos >= ende:
                raise Kaputt(f"Deskriptor 0x{gefunden:02x} überschreitet {wo}")
            b = d[pos]
            pos += 1
            laenge = (laenge << 7) | (b & 0x7F)
            if not b & 0x80:
                break
        else:
            raise Kaputt(f"Deskriptor 0x{gefunden:02x}: Länge über 4 Byte")
        if laenge > ende - pos:
            raise Kaputt(f"Deskriptor 0x{gefunden:02x} überschreitet {wo}")
        if gefunden == tag:
            return pos, pos + laenge
        pos += laenge
    raise Kaputt(f"{DESKRIPTOR_NAMEN[tag]} fehlt")


def esds_lesen(d, a, e):
    """(audioObjectType, rate, SBR core rate or None, channelConfiguration) of an esds box."""
    es_a, es_e = deskriptor(d, a + 4, e, 0x03, "esds")
    schalter = zahl(d, es_a + 2, 1, es_e, "ES-Deskriptor")
    pos = es_a + 3
    if schalter & 0x80:  # streamDependenceFlag
        pos += 2
    if schalter & 0x40:  # URL_Flag
        pos += 1 + zahl(d, pos, 1, es_e, "ES-Deskriptor")
    if schalter & 0x20:  # OCRstreamFlag
        pos += 2
    if pos > es_e:
        raise Kaputt("ES-Deskriptor zu kurz")
    dc_a, dc_e = deskriptor(d, pos, es_e, 0x04, "ES-Deskriptor")
    objekttyp = zahl(d, dc_a, 1, dc_e, "DecoderConfigDescriptor")
    if objekttyp != MPEG4_AUDIO:
        raise Kaputt(f"kein MPEG-4-Audio (objectTypeIndication 0x{objekttyp:02x})")
    if dc_a + 13 > dc_e:
        raise Kaputt("DecoderConfigDescriptor zu kurz")
    bits = Bits(d, *deskriptor(d, dc_a + 13, dc_e, 0x05, "DecoderConfigDescriptor"))
    typ = bits.audiotyp()
    rate = bits.rate()
    belegung = bits.lesen(4)
    kern_rate = None
    if typ in (HE_AAC, HE_AAC_V2):
        # Signalled SBR: the first rate is the core's, the extension's is the one played.
        kern_rate, rate = rate, bits.rate()
    return typ, rate, kern_rate, belegung


def format_lesen(d, erg, mdia, befunde):
    stsd_a, stsd_e = pfad(d, mdia, (b"minf", b"stbl", b"stsd"), befunde)
    eintraege = boxen(d, stsd_a + 8, stsd_e, "stsd", befunde) if stsd_e - stsd_a >= 8 else Kinder()
    mp4a = erstes(eintraege, b"mp4a")
    if mp4a is None:
        raise Kaputt(None if eintraege.kaputt else "kein AAC (mp4a fehlt)")
    a, e = mp4a
    version = zahl(d, a + 8, 2, e, "mp4a")
    eintrag_kanaele = zahl(d, a + 16, 2, e, "mp4a")
    eintrag_rate = zahl(d, a + 24, 4, e, "mp4a") >> 16
    # ISO files carry the template value 2 as channelcount (FFmpeg 5.1 writes it for mono too), so
    # only another value says something; QuickTime's version 2 entry holds the real figures.
    kanaele_zaehlen = eintrag_kanaele not in (0, 2)
    kopf = 28
    if version == 1:
        kopf += 16
    elif version == 2:
        kopf += 36
        gleitend = struct.unpack(">d", d[a + 32:a + 40])[0] if a + 40 <= e else 0.0
        eintrag_rate = round(gleitend) if math.isfinite(gleitend) and 0 < gleitend < 2**32 else 0
        eintrag_kanaele = zahl(d, a + 40, 4, e, "mp4a")
        kanaele_zaehlen = eintrag_kanaele != 0
    elif version != 0:
        raise Kaputt(f"mp4a Version {version} unbekannt")
    erg["rate"] = eintrag_rate or None
    erg["kanaele"] = eintrag_kanaele if kanaele_zaehlen else None
    if a + kopf > e:
        raise Kaputt("mp4a zu kurz")

    kinder = boxen(d, a + kopf, e, "mp4a", befunde)
    esds = erstes(kinder, b"esds")
    welle = erstes(kinder, b"wave")  # QuickTime wraps esds in it
    if esds is None and welle is not None:
        esds = erstes(boxen(d, *welle, "wave", befunde), b"esds")
    if esds is None:
        raise Kaputt(None if kinder.kaputt else "esds fehlt")
    typ, rate, kern_rate, belegung = esds_lesen(d, *esds)
    erg["aac_typ"] = typ
    erg["rate"] = rate
    if typ not in (AAC_LC, HE_AAC, HE_AAC_V2):
        befunde.append(f"kein AAC-LC (Audiotyp {typ})")
    if belegung == 0:
        kanaele = eintrag_kanaele or None  # the program config element's count, as the entry says
    elif belegung in KANALBELEGUNG:
        kanaele = KANALBELEGUNG[belegung]
        if typ == HE_AAC_V2 and kanaele == 1:
            kanaele = 2  # parametric stereo plays one coded channel as two
        if kanaele_zaehlen and eintrag_kanaele != kanaele:
            befunde.append(f"Kanalzahl widersprüchlich: mp4a {eintrag_kanaele}, AudioSpecificConfig {kanaele}")
    else:
        kanaele = None
        befunde.append(f"channelConfiguration {belegung} unbekannt")
    erg["kanaele"] = kanaele
    if eintrag_rate and eintrag_rate not in (rate, kern_rate):
        befunde.append(f"Abtastrate widersprüchlich: mp4a {eintrag_rate} Hz, AudioSpecificConfig {rate} Hz")


def lesen(d, erg, befunde):
    if d[4:8] != b"ftyp":
        raise Kaputt("keine MP4-Datei (ftyp fehlt)")
    oben = boxen(d, 0, len(d), None, befunde)
    filme = [(a, e) for t, a, e in oben if t == b"moov"]
    if len(filme) > 1:
        raise Kaputt(f"{len(filme)} moov-Boxen")
    moov = boxen(d, *noetig(oben, b"moov"), "moov", befunde)
    film_zeitmass, _ = zeitkopf(d, *noetig(moov, b"mvhd"), "mvhd")

    tonspuren = []
    # A track cut short may have been the sound track: then "keine Tonspur" would mislead.
    abgeschnitten = moov.kaputt
    for typ, a, e in moov:
        if typ != b"trak":
            continue
        trak = boxen(d, a, e, "trak", befunde)
        mdia_box = erstes(trak, b"mdia")
        mdia = boxen(d, *mdia_box, "mdia", befunde) if mdia_box else Kinder()
        abgeschnitten = abgeschnitten or trak.kaputt or mdia.kaputt
        hdlr = erstes(mdia, b"hdlr")
        if hdlr is not None and zahl(d, hdlr[0] + 8, 4, hdlr[1], "hdlr") == int.from_bytes(b"soun", "big"):
            tonspuren.append((trak, mdia))
    if not tonspuren:
        raise Kaputt(None if abgeschnitten else "keine Tonspur")
    if len(tonspuren) > 1:
        raise Kaputt(f"{len(tonspuren)} Tonspuren")
    trak, mdia = tonspuren[0]
    # Each part on its own, so a fault in one still leaves what the other reads.
    for teil in (lambda: dauer_lesen(d, erg, film_zeitmass, trak, mdia, befunde),
                 lambda: format_lesen(d, erg, mdia, befunde)):
        try:
            teil()
        except Kaputt as k:
            if k.befund:
                befunde.append(k.befund)


def kanaltext(n):
    return f"{n} Kanal" if n == 1 else f"{n} Kanäle"


def pruefen(daten: bytes, kanaele: int | None) -> dict:
    """Checks one chunk; `kanaele` is the expected channel count, None for any."""
    erg = {"ok": False, "befund": None, "dauer_ms": None, "frames": None, "kanaele": None, "rate": None,
           "aac_typ": None, "vorlauf_frames": None}
    befunde = []
    try:
        lesen(bytes(daten), erg, befunde)
    except Kaputt as k:
        if k.befund:
            befunde.append(k.befund)
    except Exception as x:  # a fault of this reader must not cost the upload its answer
        befunde.append(f"Prüfung gescheitert: {x!r}")
    if kanaele is not None and erg["kanaele"] is not None and erg["kanaele"] != kanaele:
        befunde.append(f"{kanaltext(erg['kanaele'])} statt {kanaele}")
    if erg["rate"] is not None and erg["rate"] != SOLL_RATE:
        befunde.append(f"{erg['rate']} Hz statt {SOLL_RATE}")
    if not befunde and erg["kanaele"] is None:
        befunde.append("Kanalzahl fehlt")
    erg["befund"] = "; ".join(befunde) or None
    erg["ok"] = not befunde
    return erg
