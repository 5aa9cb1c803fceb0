"""State of the development service: users, tokens, device codes, recordings, calendar, scripted
faults and the log of received requests.

Everything is guarded by the one lock `Zustand.sperre`; the HTTP threads take it for each request.
Users, tokens, recordings, calendar and settings survive a restart in "zustand.json" inside the
data folder; chunks lie beside it as files. Device codes, one-time tokens, web sessions, faults and
the request log live only in memory.
"""

import hashlib
import json
import os
import re
import secrets
import shutil
import threading
import time
from pathlib import Path

import mp4

STANDARD_NUTZER = {
    "id": "nutzer-1",
    "name": "Erika Mustermann",
    "email": "erika.mustermann@example.org",
    "firma": "Beispiel GmbH",
    "hinweis": {
        "de": "Dieses Gespräch wird für eine Notiz aufgezeichnet. Bitte sagen Sie Bescheid, wenn Sie das nicht möchten.",
        "en": "This conversation is being recorded for a note. Please say so if you do not want that.",
    },
}

STANDARD_EINSTELLUNGEN = {
    # Device sign-in: confirm every new code at once, for this user.
    "auto_bestaetigen": False,
    "auto_nutzer": "nutzer-1",
    "intervall_s": 5,
    "gueltig_s": 600,
    # Answer "slow_down" to a poll that comes sooner than the interval after the previous one.
    "langsam_pruefen": True,
    # Seconds in "queued", "transcribing" and "summarizing" after an accepted finish report.
    "verarbeitung_s": [5, 10, 10],
    # How processing ends: "ready" or "failed".
    "ergebnis": "ready",
    # Ids handed to the next created recordings, in order, before generated ones.
    "naechste_ids": [],
}

PHASEN = ("queued", "transcribing", "summarizing")
ENDSTATUS = ("ready", "failed")

EINMAL_GUELTIG_S = 120
EMPFANGEN_MAX = 20000
SICHERER_NAME = re.compile(r"[A-Za-z0-9_-]{1,64}")
# Channels each track's chunks must have; other tracks may have any.
SPUR_KANAELE = {"system": 2, "mic": 1}


def jetzt_ms():
    return int(time.time() * 1000)


def neues_geheimnis():
    return secrets.token_urlsafe(32)


# Letters that cannot be mistaken for one another, as RFC 8628 advises for user codes.
CODE_BUCHSTABEN = "BCDFGHJKLMNPQRSTVWXZ"


def neuer_user_code():
    zeichen = "".join(secrets.choice(CODE_BUCHSTABEN) for _ in range(8))
    return zeichen[:4] + "-" + zeichen[4:]


def token_schluessel(token):
    return hashlib.sha256(token.encode("utf-8")).hexdigest()


def code_vergleichbar(code):
    return "".join(c for c in code.upper() if c.isalnum())


def atomar_schreiben(pfad: Path, daten: bytes):
    tmp = pfad.with_name(pfad.name + ".tmp")
    with open(tmp, "wb") as f:
        f.write(daten)
        f.flush()
        os.fsync(f.fileno())
    os.replace(tmp, pfad)


def stueck_pruefen(spur, daten):
    return mp4.pruefen(daten, SPUR_KANAELE.get(spur))


class Zustand:
    def __init__(self, daten: Path, auto_bestaetigen=False):
        self.sperre = threading.RLock()
        self.daten = Path(daten)
        # From the command line: for this process only, so neither saved nor touched by a reset.
        self.auto_bestaetigen = auto_bestaetigen
        self.daten.mkdir(parents=True, exist_ok=True)
        self.leeren()
        self._laden()

    # Everything below is guarded by `sperre`.

    def leeren(self):
        self.nutzer = {STANDARD_NUTZER["id"]: json.loads(json.dumps(STANDARD_NUTZER))}
        # SHA-256 of each bearer token -> user id: the file holds no usable token.
        self.tokens = {}
        self.geraete = {}  # device code -> entry
        self.einmal = {}  # one-time token -> {"nutzer", "ablauf"}
        self.sitzungen = {}  # web session cookie -> user id
        self.aufnahmen = {}  # server id -> recording
        self.termine = {}  # user id, or "*" for everybody -> {"termine", "status"}
        self.einstellungen = json.loads(json.dumps(STANDARD_EINSTELLUNGEN))
        self.stoerungen = []  # scripted faults, first match wins
        self.empfangen = []
        self.empfangen_nr = 0

    def zuruecksetzen(self):
        with self.sperre:
            self.leeren()
            shutil.rmtree(self.daten / "aufnahmen", ignore_errors=True)
            self.sichern()

    def _laden(self):
        datei = self.daten / "zustand.json"
        if not datei.exists():
            return
        gelesen = json.loads(datei.read_text(encoding="utf-8"))
        teile = ("nutzer", "tokens", "aufnahmen", "termine", "einstellungen")
        if not isinstance(gelesen, dict) or not all(isinstance(gelesen.get(t, {}), dict) for t in teile):
            raise ValueError("kein Objekt mit " + ", ".join(teile))
        self.nutzer = gelesen.get("nutzer", self.nutzer)
        self.tokens = gelesen.get("tokens", {})
        self.aufnahmen = gelesen.get("aufnahmen", {})
        self.termine = gelesen.get("termine", {})
        self.einstellungen.update(gelesen.get("einstellungen", {}))

    def sichern(self):
        with self.sperre:
            inhalt = {
                "nutzer": self.nutzer,
                "tokens": self.tokens,
                "aufnahmen": self.aufnahmen,
                "termine": self.termine,
                "einstellungen": self.einstellungen,
            }
            text = json.dumps(inhalt, ensure_ascii=False, indent=2, sort_keys=True)
            atomar_schreiben(self.daten / "zustand.json", text.encode("utf-8"))

    # Recordings

    def neue_server_id(self):
        ids = self.einstellungen["naechste_ids"]
        while ids:
            kandidat = ids.pop(0)
            if kandidat not in self.aufnahmen:
                return kandidat
        while True:
            kandidat = "auf-" + secrets.token_hex(6)
            if kandidat not in self.aufnahmen:
                return kandidat

    def ordner(self, aufnahme) -> Path:
        return self.daten / "aufnahmen" / aufnahme["ordner"]

    @staticmethod
    def ordnername(sid):
        # Ids given by tests may hold any character; the folder name must not.
        if SICHERER_NAME.fullmatch(sid):
            return sid
        return "id-" + hashlib.sha256(sid.encode("utf-8")).hexdigest()[:16]

    def status(self, aufnahme, jetzt=None):
        if aufnahme["erzwungen"]:
            return aufnahme["erzwungen"]
        if aufnahme["fertigMs"] is None:
            return "uploading"
        vergangen = ((jetzt or jetzt_ms()) - aufnahme["fertigMs"]) / 1000
        for phase, dauer in zip(PHASEN, self.einstellungen["verarbeitung_s"]):
            if vergangen < dauer:
                return phase
            vergangen -= dauer
        return aufnahme["ergebnis"]

    def pruefungen_ergaenzen(self, aufnahme):
        """Checks the chunks stored before each chunk kept its check, and keeps the results."""
        neu = False
        for spur, stuecke in aufnahme["stuecke"].items():
            for eintrag in stuecke.values():
                if "pruefung" in eintrag:
                    continue
                try:
                    daten = (self.ordner(aufnahme) / eintrag["datei"]).read_bytes()
                    eintrag["pruefung"] = stueck_pruefen(spur, daten)
                except OSError as e:
                    pruefung = mp4.pruefen(b"", None)
                    pruefung["befund"] = f"Datei unlesbar: {e.strerror or e}"
                    eintrag["pruefung"] = pruefung
                neu = True
        if neu:
            self.sichern()

    def befunde(self):
        """Every chunk that failed its check, over all recordings, in order."""
        with self.sperre:
            liste = []
            for sid, a in self.aufnahmen.items():
                self.pruefungen_ergaenzen(a)
                for spur, stuecke in a["stuecke"].items():
                    for nr, eintrag in stuecke.items():
                        if not eintrag["pruefung"]["ok"]:
                            liste.append({"aufnahme": sid, "spur": spur, "nr": int(nr),
                                          "befund": eintrag["pruefung"]["befund"]})
            return sorted(liste, key=lambda b: (b["aufnahme"], b["spur"], b["nr"]))

    # Device codes

    def geraet_nach_user_code(self, user_code):
        gesucht = code_vergleichbar(user_code)
        for eintrag in self.geraete.values():
            if code_vergleichbar(eintrag["user_code"]) == gesucht:
                return eintrag
        return None

    def geraet_entscheiden(self, eintrag, aktion, nutzer_id=None):
        """Confirms or denies a code that is still open; returns an error text or None."""
        if time.monotonic() >= eintrag["ablauf"]:
            return "Code abgelaufen"
        if eintrag["zustand"] != "offen":
            return "Code schon entschieden"
        if aktion == "bestaetigen":
            nutzer_id = nutzer_id or self.einstellungen["auto_nutzer"]
            if nutzer_id not in self.nutzer:
                return "Nutzer unbekannt: " + nutzer_id
            eintrag["zustand"] = "bestaetigt"
            eintrag["nutzer"] = nutzer_id
        elif aktion == "ablehnen":
            eintrag["zustand"] = "abgelehnt"
        else:
            return "aktion muss bestaetigen oder ablehnen sein"
        return None

    def token_fuer(self, nutzer_id):
        token = neues_geheimnis()
        self.tokens[token_schluessel(token)] = nutzer_id
        self.sichern()
        return token

    def nutzer_des_tokens(self, token):
        return self.tokens.get(token_schluessel(token))

    # Scripted faults

    def stoerung_fuer(self, methode, pfad):
        """Takes one turn of the first fault that matches this request, or None."""
        with self.sperre:
            for stoerung in self.stoerungen:
                if stoerung["anzahl"] <= 0:
                    continue
                if stoerung.get("methode") and stoerung["methode"] != methode:
                    continue
                muster = stoerung["pfad"]
                passt = pfad.startswith(muster[:-1]) if muster.endswith("*") else pfad == muster
                if passt:
                    stoerung["anzahl"] -= 1
                    return dict(stoerung)
            return None

    # Request log

    def empfangen_neu(self, eintrag):
        with self.sperre:
            self.empfangen_nr += 1
            eintrag["nr"] = self.empfangen_nr
            self.empfangen.append(eintrag)
            if len(self.empfangen) > EMPFANGEN_MAX:
                del self.empfangen[: len(self.empfangen) - EMPFANGEN_MAX]
            return eintrag

    # Views for the control interface and the pages

    def aufnahme_sicht(self, aufnahme):
        self.pruefungen_ergaenzen(aufnahme)
        sicht = dict(aufnahme)
        sicht["status"] = self.status(aufnahme)
        sicht["ordnerPfad"] = str(self.ordner(aufnahme))
        return sicht

    def sicht(self):
        with self.sperre:
            jetzt = time.monotonic()
            geraete = []
            for eintrag in self.geraete.values():
                g = {k: v for k, v in eintrag.items() if k not in ("ablauf", "letzte")}
                g["rest_s"] = max(0.0, eintrag["ablauf"] - jetzt)
                geraete.append(g)
            return {
                "nutzer": self.nutzer,
                "tokens": self.tokens,
                "geraete": geraete,
                "aufnahmen": {sid: self.aufnahme_sicht(a) for sid, a in self.aufnahmen.items()},
                "termine": self.termine,
                "einstellungen": self.einstellungen,
                "stoerungen": self.stoerungen,
                "daten": str(self.daten),
                "auto_bestaetigen_lauf": self.auto_bestaetigen,
            }
