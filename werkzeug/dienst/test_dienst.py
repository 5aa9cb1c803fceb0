"""The development service is the oracle of later tests: these check that it is strict where the
program must be, and that its control interface does what tests rely on."""

import hashlib
import http.client
import json
import signal
import socket
import subprocess
import time
import urllib.parse
from pathlib import Path

import pytest

from klient import PYTHON, Dienst

ANLEGEN = {
    "title": "Wochenrunde",
    "source": "windows",
    "startedAt": "2025-03-07T09:15:00.000Z",
    "participants": [],
    "consentConfirmed": True,
    "tracks": ["system", "mic"],
}
CODE_ANFRAGE = {"client_id": "tandorel-windows", "scope": "openid"}
GRANT = "urn:ietf:params:oauth:grant-type:device_code"


def anlegen(d, token, **anders):
    a = d.anfrage("POST", "/api/v1/aufnahmen", {**ANLEGEN, **anders}, token=token)
    assert a.status == 201, a
    return a.json()["id"]


def stueck(d, token, sid, spur, nr, daten, sha=None, typ="audio/mp4"):
    kopf = {"Content-Type": typ, "X-Sha256": sha if sha is not None else hashlib.sha256(daten).hexdigest()}
    pfad = f"/api/v1/aufnahmen/{urllib.parse.quote(sid, safe='')}/stuecke/{spur}/{nr}"
    return d.anfrage("PUT", pfad, daten, kopf, token=token)


def sid_pfad(sid, *rest):
    return "/".join(["/api/v1/aufnahmen", urllib.parse.quote(sid, safe=""), *rest])


def fertig(d, token, sid, **bericht):
    return d.anfrage("POST", sid_pfad(sid, "fertig"), bericht, token=token)


def token_abfrage(d, device_code):
    return d.anfrage("POST", "/api/auth/device/token",
                     {"client_id": "tandorel-windows", "device_code": device_code, "grant_type": GRANT})


# Start, stop and what survives

def test_start_meldet_adresse_und_endet_sauber_mit_erhaltenem_zustand(tmp_path):
    daten = tmp_path / "d"
    with Dienst(daten) as d:
        assert d.adresse == f"http://127.0.0.1:{d.port}"
        token = d.token()
        sid = anlegen(d, token)
        assert stueck(d, token, sid, "mic", 0, b"abc").status == 200
    assert d.prozess.returncode == 0
    assert (daten / "aufnahmen" / sid / "mic-00000.m4a").read_bytes() == b"abc"
    assert token not in (daten / "zustand.json").read_text()

    zweiter = Dienst(daten)
    zweiter.starten()
    try:
        assert zweiter.anfrage("GET", sid_pfad(sid), token=token).json()["status"] == "uploading"
    finally:
        zweiter.prozess.send_signal(signal.SIGINT)
        assert zweiter.prozess.wait(30) == 0
        zweiter.prozess.stdout.close()


def test_belegter_port_und_kaputter_zustand_werden_gemeldet(tmp_path, laufender_dienst):
    with pytest.raises(RuntimeError, match="Dienst startet nicht"):
        Dienst(tmp_path / "d", port=laufender_dienst.port).starten()
    for inhalt in ("{", "[]", '{"aufnahmen": []}'):
        (tmp_path / "k").mkdir(exist_ok=True)
        (tmp_path / "k" / "zustand.json").write_text(inhalt)
        with pytest.raises(RuntimeError, match="zustand.json unlesbar"):
            Dienst(tmp_path / "k").starten()


# Tokens

@pytest.mark.parametrize("kopf", [None, "Bearer falsch", "Basic abc", "bearer {token}", "Bearer"])
def test_ohne_gueltiges_token_401(dienst, kopf):
    token = dienst.token()
    kopfzeilen = {"Authorization": kopf.format(token=token)} if kopf else {}
    a = dienst.anfrage("GET", "/api/v1/ich", kopf=kopfzeilen)
    assert a.status == 401, a
    assert a.kopf["WWW-Authenticate"].startswith("Bearer")


def test_entzogenes_token_401(dienst):
    token = dienst.token()
    assert dienst.anfrage("GET", "/api/v1/ich", token=token).status == 200
    dienst.token_entziehen(token=token)
    assert dienst.anfrage("GET", "/api/v1/ich", token=token).status == 401


def test_ich_mit_firma_und_hinweis(dienst):
    dienst.nutzer("u2", name="Max", email=None, firma="Firma", hinweis={"de": "Satz", "en": "Sentence"})
    a = dienst.anfrage("GET", "/api/v1/ich", token=dienst.token("u2"))
    assert a.json() == {"user": {"id": "u2", "name": "Max"},
                        "tenant": {"name": "Firma", "wege": {"hinweis": {"de": "Satz", "en": "Sentence"}}}}


# Device sign-in

def test_geraetecode_anfrage_streng(dienst):
    faelle = [
        ({"client_id": "andere", "scope": "openid"}, {}, 401, "invalid_client"),
        ({"client_id": "tandorel-windows", "scope": "email"}, {}, 400, "invalid_scope"),
        ({**CODE_ANFRAGE, "extra": 1}, {}, 400, "invalid_request"),
        ({"client_id": "tandorel-windows"}, {}, 400, "invalid_request"),
    ]
    for koerper, kopf, status, code in faelle:
        a = dienst.anfrage("POST", "/api/auth/device/code", koerper, kopf)
        assert (a.status, a.json().get("error")) == (status, code), koerper
    a = dienst.anfrage("POST", "/api/auth/device/code", json.dumps(CODE_ANFRAGE), {"Content-Type": "text/plain"})
    assert a.status == 415


def test_geraet_bestaetigt_dann_token_einmal(dienst):
    dienst.einstellungen(intervall_s=0)
    code = dienst.anfrage("POST", "/api/auth/device/code", CODE_ANFRAGE).json()
    assert code["verification_uri"] == dienst.adresse + "/geraet"
    assert (code["expires_in"], code["interval"]) == (600, 0)
    a = token_abfrage(dienst, code["device_code"])
    assert (a.status, a.json()["error"]) == (400, "authorization_pending")
    dienst.geraet(code["user_code"].lower().replace("-", ""))  # typed as the user might
    a = token_abfrage(dienst, code["device_code"])
    assert a.status == 200
    assert dienst.anfrage("GET", "/api/v1/ich", token=a.json()["access_token"]).json()["user"]["id"] == "nutzer-1"
    a = token_abfrage(dienst, code["device_code"])
    assert (a.status, a.json()["error"]) == (400, "invalid_grant")


def test_geraet_abgelehnt_abgelaufen_zu_schnell(dienst):
    dienst.einstellungen(intervall_s=0)
    abgelehnt = dienst.anfrage("POST", "/api/auth/device/code", CODE_ANFRAGE).json()
    dienst.geraet(abgelehnt["user_code"], "ablehnen")
    assert token_abfrage(dienst, abgelehnt["device_code"]).json()["error"] == "access_denied"

    dienst.einstellungen(gueltig_s=0)
    alt = dienst.anfrage("POST", "/api/auth/device/code", CODE_ANFRAGE).json()
    assert token_abfrage(dienst, alt["device_code"]).json()["error"] == "expired_token"

    dienst.einstellungen(gueltig_s=600, intervall_s=5, langsam_pruefen=True)
    eilig = dienst.anfrage("POST", "/api/auth/device/code", CODE_ANFRAGE).json()
    a = token_abfrage(dienst, eilig["device_code"])
    assert (a.status, a.json()["error"]) == (400, "slow_down")
    geraete = dienst.zustand()["geraete"]
    assert [g["intervall"] for g in geraete if g["user_code"] == eilig["user_code"]] == [10]


def test_token_abfrage_streng(dienst):
    code = dienst.anfrage("POST", "/api/auth/device/code", CODE_ANFRAGE).json()["device_code"]
    faelle = [
        ({"client_id": "tandorel-windows", "device_code": code, "grant_type": "password"}, "unsupported_grant_type"),
        ({"client_id": "tandorel-windows", "device_code": "unbekannt", "grant_type": GRANT}, "invalid_grant"),
        ({"client_id": "tandorel-windows", "device_code": code}, "invalid_request"),
    ]
    for koerper, code_text in faelle:
        assert dienst.anfrage("POST", "/api/auth/device/token", koerper).json()["error"] == code_text, koerper


def test_automatische_bestaetigung_fuer_gewaehlten_nutzer(dienst):
    dienst.nutzer("u7", name="Auto")
    dienst.einstellungen(auto_bestaetigen=True, auto_nutzer="u7", intervall_s=0)
    code = dienst.anfrage("POST", "/api/auth/device/code", CODE_ANFRAGE).json()
    token = token_abfrage(dienst, code["device_code"]).json()["access_token"]
    assert dienst.anfrage("GET", "/api/v1/ich", token=token).json()["user"]["id"] == "u7"


def test_bestaetigungsseite(dienst):
    dienst.einstellungen(intervall_s=0)
    code = dienst.anfrage("POST", "/api/auth/device/code", CODE_ANFRAGE).json()
    seite = dienst.anfrage("GET", "/geraet?user_code=" + urllib.parse.quote(code["user_code"]))
    assert seite.status == 200
    assert f'value="{code["user_code"]}"' in seite.koerper.decode()
    boese = dienst.anfrage("GET", "/geraet?user_code=%22%3E%3Cscript%3E")
    assert "<script>" not in boese.koerper.decode()

    formular = urllib.parse.urlencode({"user_code": code["user_code"], "aktion": "bestaetigen"})
    a = dienst.anfrage("POST", "/geraet", formular, {"Content-Type": "application/x-www-form-urlencoded"})
    assert a.status == 200, a
    assert token_abfrage(dienst, code["device_code"]).status == 200
    unbekannt = urllib.parse.urlencode({"user_code": "XXXX-XXXX", "aktion": "bestaetigen"})
    assert dienst.anfrage("POST", "/geraet", unbekannt, {"Content-Type": "application/x-www-form-urlencoded"}).status == 404


# Recordings

@pytest.mark.parametrize("anders", [
    {"consentConfirmed": False},
    {"source": "mac"},
    {"startedAt": "2025-03-07T09:15:00Z"},
    {"startedAt": "2025-02-30T09:15:00.000Z"},
    {"tracks": ["mic", "mic"]},
    {"tracks": ["../x"]},
    {"tracks": []},
    {"participants": "niemand"},
    {"calendarEventId": 5},
    {"unbekannt": 1},
])
def test_anlegen_streng(dienst, anders):
    a = dienst.anfrage("POST", "/api/v1/aufnahmen", {**ANLEGEN, **anders}, token=dienst.token())
    assert a.status == 400, a
    assert a.json()["fehler"]


def test_anlegen_ohne_pflichtschluessel_und_ohne_json(dienst):
    token = dienst.token()
    ohne = {k: v for k, v in ANLEGEN.items() if k != "tracks"}
    assert dienst.anfrage("POST", "/api/v1/aufnahmen", ohne, token=token).status == 400
    assert dienst.anfrage("POST", "/api/v1/aufnahmen", "{", {"Content-Type": "application/json"}, token=token).status == 400
    doppelt = '{"title":"a","title":"b"}'
    assert dienst.anfrage("POST", "/api/v1/aufnahmen", doppelt, {"Content-Type": "application/json"},
                          token=token).status == 400


def test_stueck_pruefungen(dienst):
    token = dienst.token()
    sid = anlegen(dienst, token)
    daten = bytes(range(256)) * 100
    faelle = [
        (dict(sha="0" * 64), 400),
        (dict(sha=hashlib.sha256(daten).hexdigest().upper()), 400),
        (dict(sha=""), 400),
        (dict(typ="application/octet-stream"), 415),
    ]
    for anders, status in faelle:
        assert stueck(dienst, token, sid, "mic", 0, daten, **anders).status == status, anders
    assert stueck(dienst, token, sid, "kamera", 0, daten).status == 422
    assert stueck(dienst, token, sid, "mic", "01", daten).status == 422
    assert stueck(dienst, token, sid, "mic", 0, b"").status == 422

    assert stueck(dienst, token, sid, "mic", 0, daten).status == 200
    assert stueck(dienst, token, sid, "mic", 0, daten).status == 200  # the same again
    anders = stueck(dienst, token, sid, "mic", 0, daten + b"x")
    assert anders.status == 409
    assert dienst.stueck(sid, "mic", 0) == daten
    fremd = stueck(dienst, dienst.token(dienst.nutzer("u2")["id"]), sid, "mic", 1, daten)
    assert fremd.status == 404


def test_fertig_meldet_fehlende_stuecke_und_verarbeitung(dienst):
    token = dienst.token()
    sid = anlegen(dienst, token)
    for spur, nr in (("system", 0), ("mic", 0), ("mic", 2)):
        assert stueck(dienst, token, sid, spur, nr, f"{spur}{nr}".encode()).status == 200
    a = fertig(dienst, token, sid, durationMs=90000, chunks={"system": 2, "mic": 3})
    assert (a.status, a.json()["fehlend"]) == (400, {"system": [1], "mic": [1]})
    assert stueck(dienst, token, sid, "system", 1, b"s1").status == 200
    assert stueck(dienst, token, sid, "mic", 1, b"m1").status == 200

    dienst.einstellungen(verarbeitung_s=[100, 0, 0])
    luecke = {"spur": "mic", "beiMs": 1000, "dauerMs": 500, "grund": "Aussetzer"}
    a = fertig(dienst, token, sid, durationMs=90000, chunks={"system": 2, "mic": 3}, luecken=[luecke])
    assert (a.status, a.json()["status"]) == (202, "queued")
    status = []
    for verarbeitung in ([100, 0, 0], [0, 100, 0], [0, 0, 100], [0, 0, 0]):
        dienst.einstellungen(verarbeitung_s=verarbeitung)
        status.append(dienst.anfrage("GET", sid_pfad(sid), token=token).json()["status"])
    assert status == ["queued", "transcribing", "summarizing", "ready"]
    assert stueck(dienst, token, sid, "mic", 3, b"neu").status == 409  # finished


@pytest.mark.parametrize("bericht", [
    {"durationMs": 1, "chunks": {"mic": 0}},
    {"durationMs": 1, "chunks": {"mic": 0, "system": 0, "x": 0}},
    {"durationMs": -1, "chunks": {"mic": 0, "system": 0}},
    {"durationMs": 1.5, "chunks": {"mic": 0, "system": 0}},
    {"durationMs": 1, "chunks": {"mic": 0, "system": 0}, "luecken": []},
    {"durationMs": 1, "chunks": {"mic": 0, "system": 0}, "luecken": [{"spur": "mic", "beiMs": 0, "dauerMs": 1}]},
    {"durationMs": 1, "chunks": {"mic": 0, "system": 0},
     "luecken": [{"spur": "mic", "beiMs": 0, "dauerMs": 1, "grund": "x" * 201}]},
    {"durationMs": 1, "chunks": {"mic": 0, "system": 0},
     "luecken": [{"spur": "mic", "beiMs": 0, "dauerMs": 1, "grund": ""}] * 1001},
])
def test_fertig_streng(dienst, bericht):
    token = dienst.token()
    a = fertig(dienst, token, anlegen(dienst, token), **bericht)
    assert a.status == 400 and "fehlend" not in a.json(), a


def test_notizen_grenzen(dienst):
    token = dienst.token()
    sid = anlegen(dienst, token)
    notiz = {"id": "ü" * 64, "beiMs": 5, "text": "€" * 2000}
    pfad = sid_pfad(sid, "notizen")
    assert dienst.anfrage("PUT", pfad, {"notizen": [notiz]}, token=token).status == 200
    assert dienst.aufnahme(sid)["notizen"] == [notiz]
    faelle = [
        {"notizen": [{**notiz, "id": "ü" * 65}]},
        {"notizen": [{**notiz, "text": "€" * 2001}]},
        {"notizen": [{"id": f"n{i}", "beiMs": 0, "text": ""} for i in range(501)]},
        {"notizen": [notiz, notiz]},
        {"notizen": [{"id": "n", "beiMs": 0}]},
    ]
    for koerper in faelle:
        assert dienst.anfrage("PUT", pfad, koerper, token=token).status == 400
    assert dienst.anfrage("PUT", sid_pfad("gibt-es-nicht", "notizen"), {"notizen": []}, token=token).status == 404


def test_fortsetzen_nur_fertig_und_nicht_geloescht(dienst):
    token = dienst.token()
    sid = anlegen(dienst, token)
    pfad = sid_pfad(sid, "fortsetzen")
    assert dienst.anfrage("POST", pfad, {}, token=token).status == 409  # still uploading
    for nr in range(2):
        stueck(dienst, token, sid, "system", nr, b"s%d" % nr)
        stueck(dienst, token, sid, "mic", nr, b"m%d" % nr)
    luecke = {"spur": "system", "beiMs": 0, "dauerMs": 7, "grund": "Pause"}
    assert fertig(dienst, token, sid, durationMs=60000, chunks={"system": 2, "mic": 2}, luecken=[luecke]).status == 202

    assert dienst.anfrage("POST", pfad, {"x": 1}, token=token).status == 400
    a = dienst.anfrage("POST", pfad, {}, token=token)
    assert a.json() == {"naechstesStueck": {"system": 2, "mic": 2}, "luecken": [luecke], "durationMs": 60000}
    assert dienst.anfrage("GET", sid_pfad(sid), token=token).json()["status"] == "uploading"
    assert dienst.anfrage("POST", pfad, {}, token=token).status == 409

    dienst.aufnahme_aendern(sid, status="failed")
    dienst.aufnahme_aendern(sid, geloescht=True)
    assert dienst.anfrage("POST", pfad, {}, token=token).status == 404
    assert dienst.anfrage("GET", sid_pfad(sid), token=token).status == 404


def test_server_id_mit_sonderzeichen(dienst):
    dienst.einstellungen(naechste_ids=["a b/ü"])
    token = dienst.token()
    sid = anlegen(dienst, token)
    assert sid == "a b/ü"
    assert stueck(dienst, token, sid, "mic", 0, b"x").status == 200
    assert dienst.anfrage("GET", sid_pfad(sid), token=token).json()["id"] == "a b/ü"
    assert dienst.anfrage("GET", "/api/v1/aufnahmen/a%20b/%C3%BC", token=token).status == 404


def test_uebersicht_zeigt_empfangenes_maskiert(dienst):
    token = dienst.token()
    sid = anlegen(dienst, token, title="<script>alert(1)</script>")
    stueck(dienst, token, sid, "mic", 0, b"12345")
    dienst.anfrage("PUT", sid_pfad(sid, "notizen"), {"notizen": [{"id": "n1", "beiMs": 0, "text": "<b>Beschluss</b>"}]},
                   token=token)
    seite = dienst.anfrage("GET", "/").koerper.decode()
    assert sid in seite and "mic: 1 (5 Byte)" in seite
    assert "&lt;script&gt;" in seite and "<script>" not in seite
    einzeln = dienst.anfrage("GET", f"/aufnahmen/{sid}").koerper.decode()
    assert "&lt;b&gt;Beschluss&lt;/b&gt;" in einzeln and "mic-00000.m4a" in einzeln


# Calendar, one-time token, hand-over

def test_termine(dienst):
    token = dienst.token()
    assert dienst.anfrage("GET", "/api/v1/termine?tage=1", token=token).json() == {"termine": [], "status": "ok"}
    for query in ("", "?tage=0", "?tage=x", "?tage=1&tage=1"):
        assert dienst.anfrage("GET", "/api/v1/termine" + query, token=token).status == 400, query
    termin = {"id": "t1", "title": "Planung", "start": "2025-03-07T09:00:00Z", "end": 5}
    dienst.termine([termin], status="nicht_verbunden")
    assert dienst.anfrage("GET", "/api/v1/termine?tage=1", token=token).json() == {
        "termine": [termin], "status": "nicht_verbunden"}


def test_einmal_token_und_uebergabe(dienst):
    token = dienst.token()
    t = dienst.anfrage("GET", "/api/auth/one-time-token/generate", token=token).json()["token"]
    pfad = "/api/v1/web-uebergabe?" + urllib.parse.urlencode({"t": t, "ziel": "/einstellungen#kalender"})
    a = dienst.anfrage("GET", pfad)
    assert (a.status, a.kopf["Location"]) == (303, "/einstellungen#kalender")
    keks = a.kopf["Set-Cookie"].split(";")[0]
    assert "Erika Mustermann" in dienst.anfrage("GET", "/", kopf={"Cookie": keks}).koerper.decode()
    assert dienst.anfrage("GET", pfad).status == 403  # once only

    t = dienst.anfrage("GET", "/api/auth/one-time-token/generate", token=token).json()["token"]
    a = dienst.anfrage("GET", "/api/v1/web-uebergabe?" + urllib.parse.urlencode({"t": t, "ziel": "//anderswo.test/"}))
    assert a.kopf["Location"] == "/"


# Scripted faults and the log of what arrived

def test_stoerung_status_n_mal_dann_normal(dienst):
    token = dienst.token()
    dienst.stoerung("/api/v1/ich", status=503, koerper={"message": "voll"}, anzahl=2)
    status = [dienst.anfrage("GET", "/api/v1/ich", token=token).status for _ in range(3)]
    assert status == [503, 503, 200]
    dienst.stoerung("/api/v1/aufnahmen/*", status=500, koerper="kaputt", methode="PUT")
    sid = anlegen(dienst, token)  # POST: not meant
    a = stueck(dienst, token, sid, "mic", 0, b"x")
    assert (a.status, a.koerper) == (500, b"kaputt")
    assert stueck(dienst, token, sid, "mic", 0, b"x").status == 200
    dienst.stoerung("/_steuerung/zustand", status=500)
    assert dienst.zustand()  # the control interface is never disturbed


def test_stoerung_trennen_und_zeit(dienst):
    dienst.stoerung("/api/v1/ich", art="trennen")
    with pytest.raises(http.client.RemoteDisconnected):
        dienst.anfrage("GET", "/api/v1/ich")
    dienst.stoerung("/api/v1/ich", art="zeit", sekunden=30)
    beginn = time.monotonic()
    with pytest.raises(TimeoutError):
        dienst.anfrage("GET", "/api/v1/ich", frist_s=0.5)
    assert time.monotonic() - beginn >= 0.5
    art = [(e["pfad"], e["stoerung"]) for e in dienst.empfangen()]
    assert art == [("/api/v1/ich", "trennen"), ("/api/v1/ich", "zeit")]


def test_stoerung_langsam_und_verlieren(dienst):
    token = dienst.token()
    dienst.stoerung("/api/v1/aufnahmen", art="langsam", sekunden=0.5)
    beginn = time.monotonic()
    sid = anlegen(dienst, token)
    assert time.monotonic() - beginn >= 0.5
    # Carried out: the recording exists, though its creator never heard so.
    dienst.stoerung("/api/v1/aufnahmen", art="verlieren")
    with pytest.raises(http.client.RemoteDisconnected):
        dienst.anfrage("POST", "/api/v1/aufnahmen", ANLEGEN, token=token)
    assert len(dienst.zustand()["aufnahmen"]) == 2
    assert sid in dienst.zustand()["aufnahmen"]
    art = [e["stoerung"] for e in dienst.empfangen()]
    assert art == ["langsam", "verlieren"]


def test_empfangen_mit_kopf_koerper_und_status(dienst):
    token = dienst.token()
    sid = anlegen(dienst, token)
    stueck(dienst, token, sid, "mic", 0, b"abc")
    erste, zweite = dienst.empfangen()
    assert (erste["methode"], erste["pfad"], erste["status"]) == ("POST", "/api/v1/aufnahmen", 201)
    assert erste["json"] == ANLEGEN
    assert ["Authorization", f"Bearer {token}"] in erste["kopf"]
    assert (zweite["bytes"], zweite["sha256"], zweite["status"]) == (3, hashlib.sha256(b"abc").hexdigest(), 200)
    assert dienst.empfangen(seit=zweite["nr"]) == []


# HTTP itself

def test_pfade_methoden_und_rahmen(dienst):
    token = dienst.token()
    faelle = [
        ("GET", "/api/v1/ich/", 404),
        ("GET", "//api/v1/ich", 404),
        ("GET", "/api/v2/ich", 404),
        ("POST", "/api/v1/ich", 405),
        ("GET", "/api/v1/aufnahmen/%FF", 400),
    ]
    for methode, pfad, status in faelle:
        assert dienst.anfrage(methode, pfad, token=token).status == status, pfad
    a = dienst.anfrage("GET", "/api/v1/ich", b"x", token=token)
    assert a.status == 400
    a = dienst.anfrage("POST", "/api/v1/aufnahmen", b"3\r\n{}\n\r\n0\r\n\r\n",
                       {"Transfer-Encoding": "chunked", "Content-Type": "application/json"}, token=token)
    assert a.status == 411


# Checks of received chunks, and where their findings show

def test_jedes_stueck_wird_geprueft_die_antwort_bleibt(dienst, tondatei):
    token = dienst.token()
    sid = anlegen(dienst, token, tracks=["system", "mic", "extra"])
    stereo, mono = tondatei(2, 48000).read_bytes(), tondatei(1, 48000).read_bytes()
    stuecke = [("system", 0, stereo), ("mic", 0, mono), ("extra", 0, stereo), ("mic", 1, stereo),
               ("system", 1, b"kodiert system 1")]
    for spur, nr, daten in stuecke:
        a = stueck(dienst, token, sid, spur, nr, daten)
        assert (a.status, a.json()) == (200, {"sha256": hashlib.sha256(daten).hexdigest(), "bytes": len(daten)})
    assert stueck(dienst, token, sid, "mic", 1, stereo).json()["schonDa"] is True

    gesehen = dienst.aufnahme(sid)["stuecke"]
    assert gesehen["system"]["0"]["pruefung"] == {
        "ok": True, "befund": None, "dauer_ms": 1000.0, "frames": 48000, "kanaele": 2, "rate": 48000,
        "aac_typ": 2, "vorlauf_frames": 1024}
    assert [gesehen["mic"]["0"]["pruefung"]["ok"], gesehen["extra"]["0"]["pruefung"]["ok"]] == [True, True]
    assert dienst.befunde() == [
        {"aufnahme": sid, "spur": "mic", "nr": 1, "befund": "2 Kanäle statt 1"},
        {"aufnahme": sid, "spur": "system", "nr": 1, "befund": "keine MP4-Datei (ftyp fehlt)"},
    ]


def test_befunde_ueber_alle_aufnahmen_geordnet(dienst):
    dienst.einstellungen(naechste_ids=["b", "a"])
    token = dienst.token()
    for sid in (anlegen(dienst, token), anlegen(dienst, token)):
        for nr in (10, 2):
            stueck(dienst, token, sid, "mic", nr, b"x")
    assert [(b["aufnahme"], b["nr"]) for b in dienst.befunde()] == [("a", 2), ("a", 10), ("b", 2), ("b", 10)]


def test_stuecke_von_frueher_werden_nachgeprueft(tmp_path, tondatei):
    daten = tmp_path / "d"
    with Dienst(daten) as d:
        token = d.token()
        sid = anlegen(d, token)
        stueck(d, token, sid, "system", 0, tondatei(2, 48000).read_bytes())
        stueck(d, token, sid, "mic", 0, tondatei(1, 48000).read_bytes())
    # As a service before the checks left them: no "pruefung", and one file lost since.
    zustand = json.loads((daten / "zustand.json").read_text())
    for eintraege in zustand["aufnahmen"][sid]["stuecke"].values():
        for eintrag in eintraege.values():
            del eintrag["pruefung"]
    (daten / "zustand.json").write_text(json.dumps(zustand))
    (daten / "aufnahmen" / sid / "mic-00000.m4a").unlink()

    with Dienst(daten) as d:
        assert d.anfrage("GET", "/").status == 200
        assert d.anfrage("GET", f"/aufnahmen/{sid}").status == 200
        assert d.befunde() == [{"aufnahme": sid, "spur": "mic", "nr": 0,
                                "befund": "Datei unlesbar: No such file or directory"}]
        assert d.aufnahme(sid)["stuecke"]["system"]["0"]["pruefung"]["frames"] == 48000
    behalten = json.loads((daten / "zustand.json").read_text())["aufnahmen"][sid]["stuecke"]
    assert behalten["system"]["0"]["pruefung"]["ok"] is True


def test_seiten_zeigen_pruefung_und_spieler(dienst, tondatei):
    dienst.einstellungen(naechste_ids=["a b/ü<x>"])
    token = dienst.token()
    sid = anlegen(dienst, token)
    stereo = tondatei(2, 30 * 48000).read_bytes()
    stueck(dienst, token, sid, "system", 0, stereo)
    stueck(dienst, token, sid, "system", 1, stereo)
    stueck(dienst, token, sid, "mic", 0, b"<kodiert>")

    uebersicht = dienst.anfrage("GET", "/").koerper.decode()
    assert f"system: 2 ({2 * len(stereo)} Byte), 60.000 s" in uebersicht
    assert "mic: 1 (9 Byte), 0.000 s" in uebersicht
    assert '<td><span class="befund">1</span></td>' in uebersicht

    seite = dienst.anfrage("GET", "/aufnahmen/" + urllib.parse.quote(sid, safe="")).koerper.decode()
    assert "<x>" not in seite and "a b/ü&lt;x&gt;" in seite
    quelle = "/aufnahmen/a%20b%2F%C3%BC%3Cx%3E/stuecke/system/1"
    assert f'<audio controls preload="none" src="{quelle}"></audio>' in seite
    assert f"<td>30.000 s</td><td>2</td><td>{len(stereo)}</td><td><code>{hashlib.sha256(stereo).hexdigest()}" in seite
    assert '<td class="befund">keine MP4-Datei (ftyp fehlt)</td>' in seite
    a = dienst.anfrage("GET", quelle)
    assert (a.status, a.kopf["Content-Type"], a.koerper) == (200, "audio/mp4", stereo)


STUECK_INHALT = b"0123456789abcdef"


@pytest.mark.parametrize("bereich, status, inhalt, content_range", [
    ("bytes=0-9", 206, STUECK_INHALT[:10], "bytes 0-9/16"),
    ("bytes=10-", 206, STUECK_INHALT[10:], "bytes 10-15/16"),
    ("bytes=12-99", 206, STUECK_INHALT[12:], "bytes 12-15/16"),
    ("bytes=-4", 206, STUECK_INHALT[-4:], "bytes 12-15/16"),
    ("bytes=-99", 206, STUECK_INHALT, "bytes 0-15/16"),
    ("bytes=16-", 416, b"", "bytes */16"),
    ("bytes=-0", 416, b"", "bytes */16"),
    ("bytes=5-2", 200, STUECK_INHALT, None),
    ("bytes=0-1,4-5", 200, STUECK_INHALT, None),
    ("zeilen=0-1", 200, STUECK_INHALT, None),
])
def test_stueck_fuer_den_spieler_in_bereichen(dienst, bereich, status, inhalt, content_range):
    token = dienst.token()
    sid = anlegen(dienst, token)
    stueck(dienst, token, sid, "mic", 3, STUECK_INHALT)
    a = dienst.anfrage("GET", f"/aufnahmen/{sid}/stuecke/mic/3", kopf={"Range": bereich})
    assert (a.status, a.koerper, a.kopf["Content-Range"]) == (status, inhalt, content_range)
    assert a.kopf["Accept-Ranges"] == "bytes"


def test_stueck_fuer_den_spieler_unbekannt(dienst):
    token = dienst.token()
    sid = anlegen(dienst, token)
    stueck(dienst, token, sid, "mic", 3, STUECK_INHALT)
    assert dienst.anfrage("GET", f"/aufnahmen/{sid}/stuecke/mic/3").koerper == STUECK_INHALT
    for pfad in ("andere/stuecke/mic/3", f"{sid}/stuecke/system/3", f"{sid}/stuecke/mic/4", f"{sid}/stuecke/mic/03"):
        assert dienst.anfrage("GET", "/aufnahmen/" + pfad).status == 404, pfad


def test_auto_bestaetigen_nur_fuer_diesen_lauf(tmp_path):
    daten = tmp_path / "d"

    def neuer_code(d):
        code = d.anfrage("POST", "/api/auth/device/code", CODE_ANFRAGE).json()
        return token_abfrage(d, code["device_code"])

    with Dienst(daten, auto_bestaetigen=True) as d:
        d.einstellungen(langsam_pruefen=False)
        assert neuer_code(d).status == 200
        d.zuruecksetzen()  # the flag belongs to the process, not to the state
        d.einstellungen(langsam_pruefen=False)
        assert neuer_code(d).status == 200
        assert (d.zustand()["einstellungen"]["auto_bestaetigen"], d.zustand()["auto_bestaetigen_lauf"]) == (False, True)
        assert "in diesem Lauf sofort bestätigt" in d.anfrage("GET", "/").koerper.decode()
    gespeichert = (daten / "zustand.json").read_text()
    assert json.loads(gespeichert)["einstellungen"]["auto_bestaetigen"] is False
    assert "auto_bestaetigen_lauf" not in gespeichert

    with Dienst(daten) as d:
        assert neuer_code(d).json()["error"] == "authorization_pending"
        assert d.zustand()["auto_bestaetigen_lauf"] is False


# bericht.py against the running service

BERICHT = Path(__file__).resolve().with_name("bericht.py")


def bericht(adresse, *argumente):
    lauf = subprocess.run([PYTHON, str(BERICHT), "--adresse", adresse, *argumente], capture_output=True,
                          timeout=60)
    return lauf.returncode, lauf.stdout.decode().splitlines()


def test_bericht_ueber_die_aufnahmen(dienst, tondatei):
    assert bericht(dienst.adresse) == (1, ["Keine Aufnahme", f"Übersicht: {dienst.adresse}/"])

    dienst.einstellungen(naechste_ids=["a b"])
    token = dienst.token()
    sid = anlegen(dienst, token, title="Wochen\nrunde")
    stueck(dienst, token, sid, "system", 0, tondatei(2, 30 * 48000).read_bytes())
    stueck(dienst, token, sid, "mic", 0, tondatei(1, 30 * 48000).read_bytes())
    stueck(dienst, token, sid, "mic", 1, tondatei(1, 4800).read_bytes())
    dienst.anfrage("PUT", sid_pfad(sid, "notizen"), {"notizen": [{"id": "n1", "beiMs": 0, "text": "x"}]}, token=token)
    angelegt = dienst.aufnahme(sid)["angelegtMs"]

    code, zeilen = bericht(dienst.adresse, "--seit", str(angelegt))
    assert code == 0, zeilen
    assert zeilen[0].startswith("Aufnahme „Wochen runde“ (a b), ") and zeilen[0].endswith(", Status uploading")
    assert zeilen[1:] == ["  system: 1 Stück, 30.000 s · mic: 2 Stücke, 30.100 s",
                          "  Notizen: 1 · Lücken: 0 · Befunde: 0",
                          f"  {dienst.adresse}/aufnahmen/a%20b",
                          f"Übersicht: {dienst.adresse}/"]
    assert bericht(dienst.adresse, "--seit", str(angelegt + 1))[0] == 1

    stueck(dienst, token, sid, "system", 1, b"kodiert system 1")
    code, zeilen = bericht(dienst.adresse)
    assert code == 2
    assert "  Befund system/1: keine MP4-Datei (ftyp fehlt)" in zeilen


def test_bericht_ohne_dienst(tmp_path):
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        frei = s.getsockname()[1]
    assert bericht(f"http://127.0.0.1:{frei}") == (3, [])
