"""The control interface for tests, under "/_steuerung/". Its requests are neither logged as
received nor touched by scripted faults. Bodies and replies are JSON."""

import hashlib

from anfrage import Antwort, fehler, ganzzahl, json_antwort, json_lesen, objekt, text
from zustand import ENDSTATUS, STANDARD_EINSTELLUNGEN, token_schluessel

# "status": this answer instead; "zeit": no answer after a wait; "trennen": the connection dropped;
# "langsam": the real answer after a wait; "verlieren": the request carried out, its answer lost.
STOERUNGSARTEN = ("status", "zeit", "trennen", "langsam", "verlieren")
BYTES_MAX = 64 * 1024 * 1024


def koerper(anfrage):
    return json_lesen(anfrage.koerper) if anfrage.koerper else {}


def zustand(z, anfrage):
    return json_antwort(200, z.sicht())


def befunde(z, anfrage):
    return json_antwort(200, {"befunde": z.befunde()})


def empfangen(z, anfrage):
    seit = (anfrage.parameter().get("seit") or ["0"])[0]
    if not seit.isdigit():
        raise fehler(400, "seit muss eine Zahl sein")
    liste = [dict(e) for e in z.empfangen if e["nr"] > int(seit)]
    return json_antwort(200, {"anfragen": liste, "letzte": z.empfangen_nr})


def zuruecksetzen(z, anfrage):
    z.zuruecksetzen()
    return json_antwort(200, {"ok": True})


def einstellungen(z, anfrage):
    wert = objekt(koerper(anfrage), (), STANDARD_EINSTELLUNGEN.keys())
    for schluessel in ("auto_bestaetigen", "langsam_pruefen"):
        if schluessel in wert and not isinstance(wert[schluessel], bool):
            raise fehler(400, f"{schluessel} muss true oder false sein")
    for schluessel in ("intervall_s", "gueltig_s"):
        if schluessel in wert:
            ganzzahl(wert[schluessel], schluessel)
    if "verarbeitung_s" in wert:
        v = wert["verarbeitung_s"]
        if (not isinstance(v, list) or len(v) != 3
                or not all(isinstance(x, (int, float)) and not isinstance(x, bool) and x >= 0 for x in v)):
            raise fehler(400, "verarbeitung_s muss drei Sekundenzahlen haben")
    if "ergebnis" in wert and wert["ergebnis"] not in ENDSTATUS:
        raise fehler(400, "ergebnis muss ready oder failed sein")
    if "naechste_ids" in wert and (not isinstance(wert["naechste_ids"], list)
                                    or not all(isinstance(i, str) and i for i in wert["naechste_ids"])):
        raise fehler(400, "naechste_ids muss eine Liste von Texten sein")
    if "auto_nutzer" in wert and wert["auto_nutzer"] not in z.nutzer:
        raise fehler(400, "auto_nutzer unbekannt")
    z.einstellungen.update(wert)
    z.sichern()
    return json_antwort(200, z.einstellungen)


def geraet(z, anfrage):
    wert = objekt(koerper(anfrage), ("aktion",), ("user_code", "device_code", "nutzer"))
    if "device_code" in wert:
        eintrag = z.geraete.get(wert["device_code"])
    else:
        eintrag = z.geraet_nach_user_code(text(wert.get("user_code", ""), "user_code"))
    if eintrag is None:
        raise fehler(404, "Code unbekannt")
    grund = z.geraet_entscheiden(eintrag, wert["aktion"], wert.get("nutzer"))
    if grund:
        raise fehler(409, grund)
    return json_antwort(200, {"user_code": eintrag["user_code"], "zustand": eintrag["zustand"]})


def nutzer(z, anfrage):
    wert = objekt(koerper(anfrage), ("id",), ("name", "email", "firma", "hinweis"))
    text(wert["id"], "id", 200, nicht_leer=True)
    # Any JSON value may stand in the reply fields, so tests can send wrongly typed ones too.
    eintrag = {"id": wert["id"], "name": wert.get("name"), "email": wert.get("email"),
               "firma": wert.get("firma"), "hinweis": wert.get("hinweis")}
    z.nutzer[wert["id"]] = eintrag
    z.sichern()
    return json_antwort(200, eintrag)


def token(z, anfrage):
    wert = objekt(koerper(anfrage), (), ("nutzer",))
    nutzer_id = wert.get("nutzer", "nutzer-1")
    if nutzer_id not in z.nutzer:
        raise fehler(404, "Nutzer unbekannt")
    return json_antwort(200, {"token": z.token_fuer(nutzer_id), "nutzer": nutzer_id})


def token_entziehen(z, anfrage):
    wert = objekt(koerper(anfrage), (), ("token", "nutzer"))
    schluessel = token_schluessel(wert["token"]) if isinstance(wert.get("token"), str) else None
    weg = [t for t, n in z.tokens.items() if t == schluessel or n == wert.get("nutzer")]
    for t in weg:
        del z.tokens[t]
    z.sichern()
    return json_antwort(200, {"entzogen": len(weg)})


def termine(z, anfrage):
    wert = objekt(koerper(anfrage), ("termine",), ("status", "nutzer"))
    if not isinstance(wert["termine"], list):
        raise fehler(400, "termine muss eine Liste sein")
    # The elements go out as given: tests check how the program reads malformed events.
    z.termine[wert.get("nutzer", "*")] = {"termine": wert["termine"], "status": wert.get("status", "ok")}
    z.sichern()
    return json_antwort(200, {"ok": True})


def aufnahme_aendern(z, anfrage, sid):
    a = z.aufnahmen.get(sid)
    if a is None:
        raise fehler(404, "Aufnahme unbekannt")
    wert = objekt(koerper(anfrage), (), ("geloescht", "status", "ergebnis"))
    if "geloescht" in wert:
        if not isinstance(wert["geloescht"], bool):
            raise fehler(400, "geloescht muss true oder false sein")
        a["geloescht"] = wert["geloescht"]
    if "status" in wert:
        if wert["status"] is not None:
            text(wert["status"], "status", nicht_leer=True)
        a["erzwungen"] = wert["status"]
    if "ergebnis" in wert:
        if wert["ergebnis"] not in ENDSTATUS:
            raise fehler(400, "ergebnis muss ready oder failed sein")
        a["ergebnis"] = wert["ergebnis"]
    z.sichern()
    return json_antwort(200, z.aufnahme_sicht(a))


def stueck_lesen(z, anfrage, sid, spur, nr):
    a = z.aufnahmen.get(sid)
    eintrag = a["stuecke"].get(spur, {}).get(nr) if a else None
    if eintrag is None:
        raise fehler(404, "Stück unbekannt")
    return Antwort(200, (z.ordner(a) / eintrag["datei"]).read_bytes(), "audio/mp4")


def stoerung_neu(z, anfrage):
    wert = objekt(koerper(anfrage), ("pfad", "art"), ("methode", "anzahl", "status", "koerper", "sekunden"))
    pfad = text(wert["pfad"], "pfad")
    if not pfad.startswith("/"):
        raise fehler(400, "pfad beginnt mit /")
    if wert["art"] not in STOERUNGSARTEN:
        raise fehler(400, "art muss " + ", ".join(STOERUNGSARTEN[:-1]) + " oder " + STOERUNGSARTEN[-1] + " sein")
    stoerung = {"pfad": pfad, "art": wert["art"], "anzahl": ganzzahl(wert.get("anzahl", 1), "anzahl"),
                "methode": wert.get("methode")}
    if wert["art"] == "status":
        stoerung["status"] = ganzzahl(wert.get("status", 500), "status", 599)
        if stoerung["status"] < 200:
            raise fehler(400, "status von 200 bis 599")
        stoerung["koerper"] = wert.get("koerper", {"fehler": "geplanter Fehler"})
    if wert["art"] in ("zeit", "langsam"):
        sekunden = wert.get("sekunden", 120 if wert["art"] == "zeit" else 2)
        if isinstance(sekunden, bool) or not isinstance(sekunden, (int, float)) or not 0 <= sekunden <= 3600:
            raise fehler(400, "sekunden von 0 bis 3600")
        stoerung["sekunden"] = sekunden
    z.stoerungen.append(stoerung)
    return json_antwort(200, {"stoerungen": z.stoerungen})


def stoerungen(z, anfrage):
    return json_antwort(200, {"stoerungen": z.stoerungen})


def stoerungen_loeschen(z, anfrage):
    z.stoerungen.clear()
    return json_antwort(200, {"stoerungen": []})


def bytes_antwort(z, anfrage):
    """n bytes of the pattern i mod 251, for transport tests."""
    n = (anfrage.parameter().get("n") or [""])[0]
    if not n.isdigit() or int(n) > BYTES_MAX:
        raise fehler(400, f"n von 0 bis {BYTES_MAX}")
    n = int(n)
    muster = bytes(range(251))
    return Antwort(200, (muster * (n // 251 + 1))[:n], "application/octet-stream")


def echo(z, anfrage):
    """The request as it arrived."""
    return json_antwort(200, {
        "methode": anfrage.methode,
        "pfad": anfrage.roh_pfad + ("?" + anfrage.query if anfrage.query else ""),
        "kopf": [[n, w] for n, w in anfrage.kopf.items()],
        "koerper_hex": anfrage.koerper.hex(),
        "sha256": hashlib.sha256(anfrage.koerper).hexdigest(),
    })


def routen():
    s = "_steuerung"
    return [
        ("GET", (s, "zustand"), zustand),
        ("GET", (s, "befunde"), befunde),
        ("GET", (s, "empfangen"), empfangen),
        ("POST", (s, "zuruecksetzen"), zuruecksetzen),
        ("POST", (s, "einstellungen"), einstellungen),
        ("POST", (s, "geraet"), geraet),
        ("POST", (s, "nutzer"), nutzer),
        ("POST", (s, "token"), token),
        ("POST", (s, "token", "entziehen"), token_entziehen),
        ("POST", (s, "termine"), termine),
        ("POST", (s, "aufnahmen", "{}"), aufnahme_aendern),
        ("GET", (s, "aufnahmen", "{}", "stuecke", "{}", "{}"), stueck_lesen),
        ("POST", (s, "fehler"), stoerung_neu),
        ("GET", (s, "fehler"), stoerungen),
        ("DELETE", (s, "fehler"), stoerungen_loeschen),
        ("GET", (s, "bytes"), bytes_antwort),
        *[(methode, (s, "echo"), echo) for methode in ("GET", "PUT", "POST", "DELETE")],
    ]

