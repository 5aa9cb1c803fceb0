"""The eleven endpoints of the service's API and the portal hand-over, checked strictly: exactly the
keys, types, headers and statuses the program is meant to use."""

import datetime
import hashlib
import re
import time
import urllib.parse

from anfrage import (Abbruch, Antwort, fehler, ganzzahl, html_antwort, json_antwort, oauth_fehler, objekt,
                     text)
from zustand import (ENDSTATUS, EINMAL_GUELTIG_S, atomar_schreiben, jetzt_ms, neuer_user_code,
                     neues_geheimnis, stueck_pruefen)

CLIENT_ID = "tandorel-windows"
GRANT_TYPE = "urn:ietf:params:oauth:grant-type:device_code"
SPURNAME = re.compile(r"[A-Za-z0-9_-]{1,32}")
STUECKNUMMER = re.compile(r"0|[1-9][0-9]{0,9}")
SHA256_HEX = re.compile(r"[0-9a-f]{64}")
ZEITSTEMPEL = re.compile(r"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}Z")
STUECK_MAX_BYTES = 64 * 1024 * 1024
MAX_NOTIZEN, MAX_NOTIZ_ID, MAX_NOTIZ_TEXT = 500, 64, 2000
MAX_LUECKEN, MAX_GRUND = 1000, 200
# slack for clocks that tick differently on the two sides
POLL_TOLERANZ_S = 0.2


def nutzer_des_tokens(z, anfrage):
    wert = anfrage.kopfwert("Authorization")
    if wert is None:
        raise Abbruch(json_antwort(401, {"error": "invalid_token", "fehler": "Token fehlt"},
                                   [("WWW-Authenticate", "Bearer")]))
    art, _, token = wert.partition(" ")
    nutzer = z.nutzer_des_tokens(token) if art == "Bearer" else None
    if nutzer is None or nutzer not in z.nutzer:
        raise Abbruch(json_antwort(401, {"error": "invalid_token", "fehler": "Token unbekannt"},
                                   [("WWW-Authenticate", 'Bearer error="invalid_token"')]))
    return nutzer


def aufnahme_des_nutzers(z, sid, nutzer):
    a = z.aufnahmen.get(sid)
    # Another user's recording is not revealed either.
    if a is None or a["nutzer"] != nutzer:
        raise fehler(404, "Aufnahme unbekannt")
    if a["geloescht"]:
        raise fehler(404, "Aufnahme im Portal gelöscht")
    return a


# 1, 2: device authorization grant (RFC 8628)

def geraetecode(z, anfrage, basis):
    wert = anfrage.json()
    if not isinstance(wert, dict):
        raise oauth_fehler("invalid_request", "Körper muss ein Objekt sein")
    if set(wert) != {"client_id", "scope"}:
        raise oauth_fehler("invalid_request", "genau client_id und scope erwartet")
    if wert["client_id"] != CLIENT_ID:
        raise oauth_fehler("invalid_client", "client_id unbekannt", 401)
    if wert["scope"] != "openid":
        raise oauth_fehler("invalid_scope", "scope muss openid sein")
    e = z.einstellungen
    jetzt = time.monotonic()
    # Codes an hour past their end are of no use to anybody.
    for alt in [c for c, g in z.geraete.items() if g["ablauf"] < jetzt - 3600]:
        del z.geraete[alt]
    device_code = neues_geheimnis()
    user_code = neuer_user_code()
    while z.geraet_nach_user_code(user_code):
        user_code = neuer_user_code()
    eintrag = {"device_code": device_code, "user_code": user_code, "zustand": "offen", "nutzer": None,
               "intervall": e["intervall_s"], "ablauf": jetzt + e["gueltig_s"], "letzte": jetzt, "abfragen": 0}
    z.geraete[device_code] = eintrag
    if e["auto_bestaetigen"] or z.auto_bestaetigen:
        z.geraet_entscheiden(eintrag, "bestaetigen", e["auto_nutzer"])
    seite = basis + "/geraet"
    return json_antwort(200, {
        "device_code": device_code,
        "user_code": user_code,
        "verification_uri": seite,
        "verification_uri_complete": seite + "?user_code=" + urllib.parse.quote(user_code, safe=""),
        "expires_in": e["gueltig_s"],
        "interval": e["intervall_s"],
    })


def geraetetoken(z, anfrage):
    wert = anfrage.json()
    if not isinstance(wert, dict):
        raise oauth_fehler("invalid_request", "Körper muss ein Objekt sein")
    if set(wert) != {"client_id", "device_code", "grant_type"}:
        raise oauth_fehler("invalid_request", "genau client_id, device_code und grant_type erwartet")
    if wert["grant_type"] != GRANT_TYPE:
        raise oauth_fehler("unsupported_grant_type", "grant_type unbekannt")
    if wert["client_id"] != CLIENT_ID:
        raise oauth_fehler("invalid_client", "client_id unbekannt", 401)
    eintrag = z.geraete.get(wert["device_code"]) if isinstance(wert["device_code"], str) else None
    if eintrag is None or eintrag["zustand"] == "abgeholt":
        raise oauth_fehler("invalid_grant", "device_code unbekannt oder schon eingelöst")
    jetzt = time.monotonic()
    eintrag["abfragen"] += 1
    if jetzt >= eintrag["ablauf"]:
        raise oauth_fehler("expired_token", "Code abgelaufen")
    zu_frueh = jetzt - eintrag["letzte"] < eintrag["intervall"] - POLL_TOLERANZ_S
    eintrag["letzte"] = jetzt
    if zu_frueh and z.einstellungen["langsam_pruefen"]:
        eintrag["intervall"] += 5
        raise oauth_fehler("slow_down", "zu schnell gefragt")
    if eintrag["zustand"] == "abgelehnt":
        raise oauth_fehler("access_denied", "im Browser abgelehnt")
    if eintrag["zustand"] == "offen":
        raise oauth_fehler("authorization_pending", "noch nicht bestätigt")
    eintrag["zustand"] = "abgeholt"
    token = z.token_fuer(eintrag["nutzer"])
    return json_antwort(200, {"access_token": token, "token_type": "Bearer"})


# 3: current user

def ich(z, anfrage):
    anfrage.ohne_koerper()
    n = z.nutzer[nutzer_des_tokens(z, anfrage)]
    user = {"id": n["id"]}
    for schluessel in ("name", "email"):
        if n.get(schluessel) is not None:
            user[schluessel] = n[schluessel]
    antwort = {"user": user}
    if n.get("firma") is not None or n.get("hinweis") is not None:
        tenant = {}
        if n.get("firma") is not None:
            tenant["name"] = n["firma"]
        if n.get("hinweis") is not None:
            tenant["wege"] = {"hinweis": n["hinweis"]}
        antwort["tenant"] = tenant
    return json_antwort(200, antwort)


# 4: calendar

def termine(z, anfrage):
    anfrage.ohne_koerper()
    nutzer = nutzer_des_tokens(z, anfrage)
    tage = anfrage.parameter().get("tage", [])
    if len(tage) != 1 or not re.fullmatch(r"[1-9][0-9]?", tage[0]):
        raise fehler(400, "tage muss genau einmal als Zahl von 1 bis 99 kommen")
    kalender = z.termine.get(nutzer) or z.termine.get("*") or {"termine": [], "status": "ok"}
    return json_antwort(200, {"termine": kalender["termine"], "status": kalender["status"]})


# 5: create a recording

def anlegen(z, anfrage):
    nutzer = nutzer_des_tokens(z, anfrage)
    wert = objekt(anfrage.json(), ("title", "source", "startedAt", "participants", "consentConfirmed", "tracks"),
                  ("calendarEventId",))
    text(wert["title"], "title")
    if wert["source"] != "windows":
        raise fehler(400, "source muss windows sein")
    beginn = text(wert["startedAt"], "startedAt")
    try:
        if not ZEITSTEMPEL.fullmatch(beginn):
            raise ValueError
        datetime.datetime.strptime(beginn, "%Y-%m-%dT%H:%M:%S.%fZ")
    except ValueError:
        raise fehler(400, "startedAt muss die Form JJJJ-MM-TTThh:mm:ss.mmmZ haben")
    if not isinstance(wert["participants"], list) or not all(isinstance(p, str) for p in wert["participants"]):
        raise fehler(400, "participants muss eine Liste von Texten sein")
    if wert["consentConfirmed"] is not True:
        raise fehler(400, "consentConfirmed muss true sein")
    spuren = wert["tracks"]
    if (not isinstance(spuren, list) or not 1 <= len(spuren) <= 8
            or not all(isinstance(s, str) and SPURNAME.fullmatch(s) for s in spuren)
            or len(set(spuren)) != len(spuren)):
        raise fehler(400, "tracks muss 1 bis 8 verschiedene Spurnamen aus Buchstaben, Ziffern, - und _ haben")
    if "calendarEventId" in wert:
        text(wert["calendarEventId"], "calendarEventId")

    sid = z.neue_server_id()
    z.aufnahmen[sid] = {
        "id": sid, "ordner": z.ordnername(sid), "nutzer": nutzer, "angelegtMs": jetzt_ms(),
        "title": wert["title"], "source": wert["source"], "startedAt": beginn,
        "participants": wert["participants"], "tracks": spuren, "calendarEventId": wert.get("calendarEventId"),
        "stuecke": {s: {} for s in spuren}, "notizen": [], "meldungen": [], "luecken": [],
        "chunks": {s: 0 for s in spuren}, "durationMs": 0, "fertigMs": None, "ergebnis": "ready",
        "erzwungen": None, "geloescht": False, "fortsetzungen": 0,
    }
    z.sichern()
    return json_antwort(201, {"id": sid, "status": "uploading"})


# 6: one chunk

def stueck(z, anfrage, sid, spur, nr_text):
    nutzer = nutzer_des_tokens(z, anfrage)
    a = aufnahme_des_nutzers(z, sid, nutzer)
    # 400 tells the program the chunk arrived damaged and makes it send again; mistakes that sending
    # again cannot mend get 415 and 422.
    if spur not in a["tracks"]:
        raise fehler(422, f"Spur {spur} gehört nicht zur Aufnahme")
    if not STUECKNUMMER.fullmatch(nr_text) or int(nr_text) > 0xFFFFFFFF:
        raise fehler(422, "Stücknummer muss dezimal ohne führende Nullen sein")
    nr = int(nr_text)
    typ = anfrage.kopfwert("Content-Type")
    if typ != "audio/mp4":
        raise fehler(415, "Content-Type muss audio/mp4 sein")
    pruefsumme = anfrage.kopfwert("X-Sha256")
    if pruefsumme is None or not SHA256_HEX.fullmatch(pruefsumme):
        raise fehler(400, "X-Sha256 muss 64 kleine Hexadezimalziffern haben")
    if not anfrage.koerper:
        raise fehler(422, "leeres Stück")
    if len(anfrage.koerper) > STUECK_MAX_BYTES:
        raise fehler(413, f"Stück über {STUECK_MAX_BYTES} Byte")
    tatsaechlich = hashlib.sha256(anfrage.koerper).hexdigest()
    if tatsaechlich != pruefsumme:
        raise fehler(400, "X-Sha256 passt nicht zum Körper", erwartet=pruefsumme, erhalten=tatsaechlich)

    vorhanden = a["stuecke"][spur].get(str(nr))
    if vorhanden is not None:
        if vorhanden["sha256"] == tatsaechlich:
            return json_antwort(200, {"sha256": tatsaechlich, "bytes": len(anfrage.koerper), "schonDa": True})
        raise fehler(409, f"unter {spur}/{nr} liegt ein anderes Stück", sha256=vorhanden["sha256"])
    if z.status(a) != "uploading":
        raise fehler(409, "Aufnahme ist schon abgeschlossen")
    ordner = z.ordner(a)
    ordner.mkdir(parents=True, exist_ok=True)
    datei = f"{spur}-{nr:05}.m4a"
    atomar_schreiben(ordner / datei, anfrage.koerper)
    # A chunk that fails the check is taken and answered all the same (sending it again would not
    # mend it, and the Windows tests upload stand-in bytes); the finding is for people and tests.
    a["stuecke"][spur][str(nr)] = {"sha256": tatsaechlich, "bytes": len(anfrage.koerper), "datei": datei,
                                   "zeitMs": jetzt_ms(), "pruefung": stueck_pruefen(spur, anfrage.koerper)}
    z.sichern()
    return json_antwort(200, {"sha256": tatsaechlich, "bytes": len(anfrage.koerper)})


# 7: finish report

def luecken_pruefen(liste, spuren):
    if not isinstance(liste, list):
        raise fehler(400, "luecken muss eine Liste sein")
    if not liste:
        raise fehler(400, "luecken leer: ohne Lücken fehlt der Schlüssel")
    if len(liste) > MAX_LUECKEN:
        raise fehler(400, f"mehr als {MAX_LUECKEN} Lücken")
    for i, l in enumerate(liste):
        wo = f"luecken[{i}]"
        objekt(l, ("spur", "beiMs", "dauerMs", "grund"), wo=wo)
        if l["spur"] not in spuren:
            raise fehler(400, f"{wo}: unbekannte Spur")
        ganzzahl(l["beiMs"], wo + ".beiMs")
        ganzzahl(l["dauerMs"], wo + ".dauerMs")
        text(l["grund"], wo + ".grund", MAX_GRUND)
    return liste


def fehlende_stuecke(a, chunks, hoechstens=1000):
    fehlend = {}
    for spur in a["tracks"]:
        da = a["stuecke"][spur]
        liste = []
        nr = 0
        # Stops after `hoechstens` gaps, so a huge declared count costs nothing.
        while nr < chunks[spur] and len(liste) < hoechstens:
            if str(nr) not in da:
                liste.append(nr)
            nr += 1
        if liste:
            fehlend[spur] = liste
    return fehlend


def fertig(z, anfrage, sid):
    nutzer = nutzer_des_tokens(z, anfrage)
    a = aufnahme_des_nutzers(z, sid, nutzer)
    wert = objekt(anfrage.json(), ("durationMs", "chunks"), ("luecken",))
    ganzzahl(wert["durationMs"], "durationMs")
    chunks = objekt(wert["chunks"], a["tracks"], wo="chunks")
    for spur in a["tracks"]:
        ganzzahl(chunks[spur], f"chunks.{spur}", 0xFFFFFFFF)
    luecken = luecken_pruefen(wert["luecken"], a["tracks"]) if "luecken" in wert else []

    meldung = {"zeitMs": jetzt_ms(), "durationMs": wert["durationMs"], "chunks": chunks, "luecken": luecken}
    a["meldungen"].append(meldung)
    fehlend = fehlende_stuecke(a, chunks)
    if fehlend:
        meldung["antwort"] = 400
        z.sichern()
        return json_antwort(400, {"fehler": "Stücke fehlen", "fehlend": fehlend})
    meldung["antwort"] = 202
    # A repeated report (its first reply lost) changes nothing once processing runs.
    if z.status(a) == "uploading":
        a["chunks"] = chunks
        a["durationMs"] = wert["durationMs"]
        for l in luecken:
            if l not in a["luecken"]:
                a["luecken"].append(l)
        a["fertigMs"] = jetzt_ms()
        a["ergebnis"] = z.einstellungen["ergebnis"]
    z.sichern()
    return json_antwort(202, {"status": z.status(a)})


# 8: notes

def notizen(z, anfrage, sid):
    nutzer = nutzer_des_tokens(z, anfrage)
    a = aufnahme_des_nutzers(z, sid, nutzer)
    liste = objekt(anfrage.json(), ("notizen",))["notizen"]
    if not isinstance(liste, list):
        raise fehler(400, "notizen muss eine Liste sein")
    if len(liste) > MAX_NOTIZEN:
        raise fehler(400, f"mehr als {MAX_NOTIZEN} Notizen")
    ids = set()
    for i, n in enumerate(liste):
        wo = f"notizen[{i}]"
        objekt(n, ("id", "beiMs", "text"), wo=wo)
        text(n["id"], wo + ".id", MAX_NOTIZ_ID, nicht_leer=True)
        ganzzahl(n["beiMs"], wo + ".beiMs")
        text(n["text"], wo + ".text", MAX_NOTIZ_TEXT)
        if n["id"] in ids:
            raise fehler(400, f"{wo}: id doppelt")
        ids.add(n["id"])
    a["notizen"] = liste
    z.sichern()
    return json_antwort(200, {"anzahl": len(liste)})


# 9: continue a processed recording

def fortsetzen(z, anfrage, sid):
    nutzer = nutzer_des_tokens(z, anfrage)
    a = aufnahme_des_nutzers(z, sid, nutzer)
    wert = anfrage.json()
    if not isinstance(wert, dict) or wert:
        raise fehler(400, "Körper muss {} sein")
    status = z.status(a)
    if status not in ENDSTATUS:
        raise fehler(409, f"nur fertige oder fehlgeschlagene Aufnahmen lassen sich fortsetzen, nicht {status}")
    naechstes = {}
    for spur in a["tracks"]:
        hoechstes = max((int(nr) for nr in a["stuecke"][spur]), default=-1)
        naechstes[spur] = max(a["chunks"][spur], hoechstes + 1)
    a["fertigMs"] = None
    a["erzwungen"] = None
    a["fortsetzungen"] += 1
    z.sichern()
    return json_antwort(200, {"naechstesStueck": naechstes, "luecken": a["luecken"], "durationMs": a["durationMs"]})


# 10: processing status

def aufnahme(z, anfrage, sid):
    anfrage.ohne_koerper()
    nutzer = nutzer_des_tokens(z, anfrage)
    a = aufnahme_des_nutzers(z, sid, nutzer)
    return json_antwort(200, {"id": sid, "status": z.status(a), "title": a["title"], "tracks": a["tracks"]})


# 11 and the hand-over address

def einmal_token(z, anfrage):
    anfrage.ohne_koerper()
    nutzer = nutzer_des_tokens(z, anfrage)
    jetzt = time.monotonic()
    for alt in [t for t, e in z.einmal.items() if e["ablauf"] < jetzt]:
        del z.einmal[alt]
    token = neues_geheimnis()
    z.einmal[token] = {"nutzer": nutzer, "ablauf": jetzt + EINMAL_GUELTIG_S}
    return json_antwort(200, {"token": token})


def sicheres_ziel(ziel):
    # Only paths of this service: "//host" or "/\\host" would lead the browser elsewhere.
    if not ziel.startswith("/") or ziel.startswith("//") or "\\" in ziel or any(ord(c) < 0x20 for c in ziel):
        return "/"
    return ziel


def uebergabe(z, anfrage):
    werte = anfrage.parameter()
    token = (werte.get("t") or [""])[0]
    ziel = sicheres_ziel((werte.get("ziel") or ["/"])[0])
    eintrag = z.einmal.pop(token, None)
    if eintrag is None or time.monotonic() >= eintrag["ablauf"]:
        return html_antwort(403, "Anmeldung abgelaufen",
                            "<p>Der Anmeldelink ist ungültig, schon benutzt oder abgelaufen.</p>")
    sitzung = neues_geheimnis()
    z.sitzungen[sitzung] = eintrag["nutzer"]
    return Antwort(303, b"", None, [("Location", ziel),
                                    ("Set-Cookie", f"tandorel_sitzung={sitzung}; Path=/; HttpOnly; SameSite=Lax")])


def routen(basis):
    """(method, path pattern, handler) of the API; "{}" stands for one path segment."""
    return [
        ("POST", ("api", "auth", "device", "code"), lambda z, a: geraetecode(z, a, basis)),
        ("POST", ("api", "auth", "device", "token"), geraetetoken),
        ("GET", ("api", "v1", "ich"), ich),
        ("GET", ("api", "v1", "termine"), termine),
        ("POST", ("api", "v1", "aufnahmen"), anlegen),
        ("PUT", ("api", "v1", "aufnahmen", "{}", "stuecke", "{}", "{}"), stueck),
        ("POST", ("api", "v1", "aufnahmen", "{}", "fertig"), fertig),
        ("PUT", ("api", "v1", "aufnahmen", "{}", "notizen"), notizen),
        ("POST", ("api", "v1", "aufnahmen", "{}", "fortsetzen"), fortsetzen),
        ("GET", ("api", "v1", "aufnahmen", "{}"), aufnahme),
        ("GET", ("api", "auth", "one-time-token", "generate"), einmal_token),
        ("GET", ("api", "v1", "web-uebergabe"), uebergabe),
    ]
