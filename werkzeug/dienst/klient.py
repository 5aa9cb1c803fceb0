"""For tests of and with the development service: starts it as a process of its own and speaks to its
API and to its control interface. The one place tests reach the service from Python.

    with Dienst(tmp_path / "dienst") as dienst:
        token = dienst.token()
        assert dienst.anfrage("GET", "/api/v1/ich", token=token).status == 200
"""

import http.client
import json
import selectors
import signal
import subprocess
import sys
import time
from pathlib import Path
from urllib.parse import quote

DIENST_PY = Path(__file__).resolve().with_name("dienst.py")
# The Debian interpreter: pytest belongs to it, and the service needs nothing else.
PYTHON = "/usr/bin/python3" if Path("/usr/bin/python3").exists() else sys.executable


class Antwort:
    def __init__(self, status, kopf, koerper):
        self.status = status
        self.kopf = kopf
        self.koerper = koerper

    def json(self):
        return json.loads(self.koerper.decode("utf-8"))

    def __repr__(self):
        return f"Antwort({self.status}, {self.koerper[:300]!r})"


class Dienst:
    def __init__(self, daten, port=0, frist_s=30, auto_bestaetigen=False):
        self.daten = Path(daten)
        self.gewuenschter_port = port
        self.frist_s = frist_s
        self.auto_bestaetigen = auto_bestaetigen
        self.prozess = None
        self.adresse = None
        self.port = None

    def __enter__(self):
        self.starten()
        return self

    def __exit__(self, *_):
        self.beenden()

    @property
    def protokoll(self):
        """Standard error of the service: one line per request, and its tracebacks."""
        return self.daten / "dienst.log"

    def starten(self):
        self.daten.mkdir(parents=True, exist_ok=True)
        log = open(self.protokoll, "ab")
        befehl = [PYTHON, str(DIENST_PY), "--port", str(self.gewuenschter_port), "--daten", str(self.daten)]
        if self.auto_bestaetigen:
            befehl.append("--auto-bestaetigen")
        try:
            self.prozess = subprocess.Popen(befehl, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=log)
        finally:
            log.close()
        auswahl = selectors.DefaultSelector()
        auswahl.register(self.prozess.stdout, selectors.EVENT_READ)
        bereit = auswahl.select(timeout=self.frist_s)
        auswahl.close()
        zeile = self.prozess.stdout.readline() if bereit else b""
        if not zeile:
            self.beenden()
            raise RuntimeError(f"Dienst nicht gestartet; siehe {self.protokoll}:\n{self.protokoll.read_text()}")
        erste = json.loads(zeile)
        self.adresse = erste["adresse"]
        self.port = erste["port"]

    def beenden(self):
        """SIGTERM and wait; returns the exit code."""
        if self.prozess is None:
            return None
        if self.prozess.poll() is None:
            self.prozess.send_signal(signal.SIGTERM)
        try:
            code = self.prozess.wait(self.frist_s)
        except subprocess.TimeoutExpired:
            self.prozess.kill()
            self.prozess.wait()
            raise
        finally:
            self.prozess.stdout.close()
        return code

    # Plain HTTP

    def anfrage(self, methode, pfad, koerper=None, kopf=None, token=None, frist_s=30):
        """One request on a fresh connection. A dict or list body goes as JSON."""
        kopf = dict(kopf or {})
        if isinstance(koerper, (dict, list)):
            koerper = json.dumps(koerper, ensure_ascii=False).encode("utf-8")
            kopf.setdefault("Content-Type", "application/json")
        elif isinstance(koerper, str):
            koerper = koerper.encode("utf-8")
        if token is not None:
            kopf["Authorization"] = f"Bearer {token}"
        verbindung = http.client.HTTPConnection("127.0.0.1", self.port, timeout=frist_s)
        try:
            verbindung.request(methode, pfad, body=koerper, headers=kopf)
            r = verbindung.getresponse()
            return Antwort(r.status, r.headers, r.read())
        finally:
            verbindung.close()

    def steuerung(self, methode, pfad, wert=None):
        antwort = self.anfrage(methode, "/_steuerung/" + pfad, wert)
        if antwort.status != 200:
            raise AssertionError(f"Steuerung {methode} {pfad}: {antwort}")
        return antwort.json() if antwort.kopf.get_content_type() == "application/json" else antwort.koerper

    # The control interface

    def zuruecksetzen(self):
        return self.steuerung("POST", "zuruecksetzen")

    def zustand(self):
        return self.steuerung("GET", "zustand")

    def einstellungen(self, **werte):
        return self.steuerung("POST", "einstellungen", werte)

    def nutzer(self, id, **felder):
        return self.steuerung("POST", "nutzer", {"id": id, **felder})

    def token(self, nutzer="nutzer-1"):
        return self.steuerung("POST", "token", {"nutzer": nutzer})["token"]

    def token_entziehen(self, token=None, nutzer=None):
        wert = {k: v for k, v in (("token", token), ("nutzer", nutzer)) if v is not None}
        return self.steuerung("POST", "token/entziehen", wert)

    def geraet(self, user_code, aktion="bestaetigen", nutzer=None):
        wert = {"user_code": user_code, "aktion": aktion}
        if nutzer is not None:
            wert["nutzer"] = nutzer
        return self.steuerung("POST", "geraet", wert)

    def termine(self, liste, status="ok", nutzer=None):
        wert = {"termine": liste, "status": status}
        if nutzer is not None:
            wert["nutzer"] = nutzer
        return self.steuerung("POST", "termine", wert)

    def aufnahme_aendern(self, sid, **werte):
        """geloescht=True (deleted in the web app), status="failed" (forced), ergebnis="failed"."""
        return self.steuerung("POST", "aufnahmen/" + _kodiert(sid), werte)

    def stoerung(self, pfad, art="status", **werte):
        """The next `anzahl` (1) requests to `pfad` ("…*": every path beginning so) answer `status`
        with `koerper` (art "status"), get no reply for `sekunden` (art "zeit"), or lose their
        connection (art "trennen")."""
        return self.steuerung("POST", "fehler", {"pfad": pfad, "art": art, **werte})

    def stoerungen_loeschen(self):
        return self.steuerung("DELETE", "fehler")

    def empfangen(self, seit=0):
        """Every request of the program since number `seit`: method, path, headers, size, SHA-256,
        the JSON body, the reply status and the fault that met it."""
        return self.steuerung("GET", f"empfangen?seit={seit}")["anfragen"]

    def befunde(self):
        """Every chunk that failed its check: aufnahme, spur, nr and the finding's text."""
        return self.steuerung("GET", "befunde")["befunde"]

    def stueck(self, sid, spur, nr):
        return self.steuerung("GET", f"aufnahmen/{_kodiert(sid)}/stuecke/{_kodiert(spur)}/{nr}")

    def aufnahme(self, sid):
        return self.zustand()["aufnahmen"].get(sid)

    @staticmethod
    def warte_auf(bedingung, frist_s=30, was="Bedingung"):
        """Polls until `bedingung()` gives a true value and returns it."""
        ende = time.monotonic() + frist_s
        while True:
            wert = bedingung()
            if wert:
                return wert
            if time.monotonic() > ende:
                raise AssertionError(f"{was}: nach {frist_s} s nicht erfüllt")
            time.sleep(0.05)


def _kodiert(teil):
    return quote(str(teil), safe="")
