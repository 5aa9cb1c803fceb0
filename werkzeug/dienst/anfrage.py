"""Requests and replies of the development service, and the strict readers of request bodies."""

import html
import json
import urllib.parse


class Abbruch(Exception):
    """Ends a request with this reply."""

    def __init__(self, antwort):
        super().__init__(antwort.status)
        self.antwort = antwort


class Antwort:
    def __init__(self, status, koerper=b"", typ=None, kopf=None):
        self.status = status
        self.koerper = koerper
        self.kopf = list(kopf or [])
        if typ:
            self.kopf.append(("Content-Type", typ))


def json_antwort(status, wert, kopf=None):
    text = json.dumps(wert, ensure_ascii=False, sort_keys=True)
    return Antwort(status, text.encode("utf-8"), "application/json; charset=utf-8", kopf)


def fehler(status, text, **weiteres):
    """An error reply whose text `meldung` of the client finds under "fehler"."""
    return Abbruch(json_antwort(status, {"fehler": text, **weiteres}))


def oauth_fehler(code, beschreibung, status=400):
    return Abbruch(json_antwort(status, {"error": code, "error_description": beschreibung}))


def html_antwort(status, titel, inhalt, kopf=None):
    seite = (
        "<!DOCTYPE html>\n<html lang=\"de\"><head><meta charset=\"utf-8\">"
        f"<title>{html.escape(titel)}</title>"
        "<style>body{font-family:sans-serif;margin:2em;max-width:70em}"
        "table{border-collapse:collapse}td,th{border:1px solid #ccc;padding:.2em .5em;text-align:left;vertical-align:top}"
        "code{background:#f4f4f4}.befund{background:#fdd;color:#900;font-weight:bold}"
        "</style></head>\n"
        f"<body data-tandorel-dienst=\"1\"><h1>{html.escape(titel)}</h1>\n{inhalt}\n</body></html>\n"
    )
    return Antwort(status, seite.encode("utf-8"), "text/html; charset=utf-8", kopf)


class Anfrage:
    def __init__(self, methode, roh_pfad, query, kopf, koerper):
        self.methode = methode
        self.roh_pfad = roh_pfad
        self.query = query
        self.kopf = kopf  # email.message.Message of the request headers
        self.koerper = koerper
        self.teile = pfad_teile(roh_pfad)

    def kopfwert(self, name):
        werte = self.kopf.get_all(name) or []
        if len(werte) > 1:
            raise fehler(400, f"Kopfzeile {name} mehrfach")
        return werte[0] if werte else None

    def parameter(self):
        try:
            return urllib.parse.parse_qs(self.query, keep_blank_values=True, strict_parsing=bool(self.query),
                                         errors="strict")
        except (ValueError, UnicodeDecodeError):
            raise fehler(400, "Query unlesbar")

    def ohne_koerper(self):
        if self.koerper:
            raise fehler(400, f"{self.methode} ohne Körper erwartet")

    def json(self):
        """The body as a JSON value, from a request of type application/json."""
        typ = (self.kopfwert("Content-Type") or "").split(";")[0].strip().lower()
        if typ != "application/json":
            raise fehler(415, "Content-Type muss application/json sein")
        return json_lesen(self.koerper)

    def form(self):
        typ = (self.kopfwert("Content-Type") or "").split(";")[0].strip().lower()
        if typ != "application/x-www-form-urlencoded":
            raise fehler(415, "Formular erwartet")
        try:
            felder = urllib.parse.parse_qs(self.koerper.decode("utf-8"), keep_blank_values=True)
        except UnicodeDecodeError:
            raise fehler(400, "Formular unlesbar")
        return {k: v[0] for k, v in felder.items()}


def pfad_teile(roh_pfad):
    """Path segments, each percent-decoded after splitting, so "%2F" stays inside its segment.
    None for a path that is not valid UTF-8 once decoded."""
    try:
        return [urllib.parse.unquote(teil, errors="strict") for teil in roh_pfad.split("/")[1:]]
    except UnicodeDecodeError:
        return None


def _doppelte_verbieten(paare):
    objekt = {}
    for schluessel, wert in paare:
        if schluessel in objekt:
            raise ValueError(f"Schlüssel doppelt: {schluessel}")
        objekt[schluessel] = wert
    return objekt


def _keine_konstanten(name):
    raise ValueError(f"{name} ist kein JSON")


def _ohne_surrogate(wert):
    # "\ud800" is valid JSON syntax but no Unicode text; it could not even be stored again.
    if isinstance(wert, str):
        if any(0xD800 <= ord(z) <= 0xDFFF for z in wert):
            raise ValueError("Text mit einzelnem Surrogat")
    elif isinstance(wert, dict):
        for schluessel, inhalt in wert.items():
            _ohne_surrogate(schluessel)
            _ohne_surrogate(inhalt)
    elif isinstance(wert, list):
        for inhalt in wert:
            _ohne_surrogate(inhalt)


def json_lesen(koerper):
    try:
        wert = json.loads(koerper.decode("utf-8"), object_pairs_hook=_doppelte_verbieten,
                          parse_constant=_keine_konstanten)
        _ohne_surrogate(wert)
        return wert
    except (UnicodeDecodeError, ValueError, RecursionError) as e:
        raise fehler(400, f"kein gültiges JSON: {e}")


# Checks of JSON values. Each raises a 400 reply that names the offending key.

def objekt(wert, pflicht, frei=(), wo="Körper"):
    if not isinstance(wert, dict):
        raise fehler(400, f"{wo} muss ein Objekt sein")
    fehlend = [k for k in pflicht if k not in wert]
    if fehlend:
        raise fehler(400, f"{wo}: Schlüssel fehlt: {', '.join(fehlend)}")
    fremd = sorted(set(wert) - set(pflicht) - set(frei))
    if fremd:
        raise fehler(400, f"{wo}: unbekannter Schlüssel: {', '.join(fremd)}")
    return wert


def ganzzahl(wert, name, hoechstens=2**64 - 1):
    if isinstance(wert, bool) or not isinstance(wert, int) or not 0 <= wert <= hoechstens:
        raise fehler(400, f"{name} muss eine ganze Zahl von 0 bis {hoechstens} sein")
    return wert


def text(wert, name, hoechstens_zeichen=None, nicht_leer=False):
    if not isinstance(wert, str):
        raise fehler(400, f"{name} muss ein Text sein")
    if hoechstens_zeichen is not None and len(wert) > hoechstens_zeichen:
        raise fehler(400, f"{name} länger als {hoechstens_zeichen} Zeichen")
    if nicht_leer and not wert:
        raise fehler(400, f"{name} darf nicht leer sein")
    return wert
