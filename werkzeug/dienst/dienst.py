#!/usr/bin/env python3
"""Tandorel's local development service: a stand-in for the real service on 127.0.0.1 that speaks
its REST API strictly, with device sign-in, a control interface for tests under "/_steuerung/" and
an HTML overview at "/".

    /usr/bin/python3 werkzeug/dienst/dienst.py --port 8484 --daten /tmp/tandorel-dienst

The first line on standard output is one JSON object with "adresse", "port" and "daten"; nothing
else is written there. Request lines go to standard error. SIGTERM or SIGINT end it cleanly.

--auto-bestaetigen confirms every new device code at once (for the user of the setting
"auto_nutzer"), for this process only: the saved setting "auto_bestaetigen" stays as it is and
nothing of it reaches zustand.json, so a later start without the flag confirms nothing by itself.
Unattended runs use it against the state of earlier interactive ones.

Every received chunk is checked (mp4.py); findings show on the pages, under
/_steuerung/befunde and in bericht.py's report, and never change a reply.
"""

import argparse
import contextlib
import hashlib
import json
import re
import signal
import socket
import sys
import tempfile
import threading
import traceback
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

import api
import seiten
import steuerung
from anfrage import Abbruch, Anfrage, Antwort, fehler, html_antwort, json_antwort, json_lesen
from zustand import Zustand, jetzt_ms

STANDARD_PORT = 8484
KOERPER_MAX = 65 * 1024 * 1024
JSON_PROTOKOLL_MAX = 1024 * 1024
ENDE_FRIST_S = 10


def passt(muster, teile):
    """The placeholder values when the path segments fit the pattern, else None."""
    if len(muster) != len(teile):
        return None
    werte = []
    for m, t in zip(muster, teile):
        if m == "{}":
            if not t:
                return None
            werte.append(t)
        elif m != t:
            return None
    return werte


class Behandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "TandorelDienst/1"
    # An idle keep-alive connection ends after this many seconds.
    timeout = 60

    def do_GET(self):
        self.behandeln()

    do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = do_OPTIONS = do_GET

    def version_string(self):
        return self.server_version

    def log_message(self, format, *args):
        if not self.server.dienst.still:
            super().log_message(format, *args)

    def koerper_lesen(self):
        if self.headers.get("Transfer-Encoding") is not None:
            raise fehler(411, "nur Körper mit Content-Length")
        laengen = self.headers.get_all("Content-Length") or []
        if not laengen:
            return b""
        if len(laengen) > 1 or not re.fullmatch(r"[0-9]{1,12}", laengen[0]):
            raise fehler(400, "Content-Length ungültig")
        n = int(laengen[0])
        if n > KOERPER_MAX:
            raise fehler(413, f"Körper über {KOERPER_MAX} Byte")
        koerper = self.rfile.read(n)
        if len(koerper) != n:
            raise ConnectionError("Körper unvollständig")
        return koerper

    def eintrag(self, anfrage):
        e = {
            "zeitMs": jetzt_ms(),
            "methode": anfrage.methode,
            "pfad": anfrage.roh_pfad + ("?" + anfrage.query if anfrage.query else ""),
            "kopf": [[n, w] for n, w in anfrage.kopf.items()],
            "bytes": len(anfrage.koerper),
            "sha256": hashlib.sha256(anfrage.koerper).hexdigest(),
            "status": None,
            "stoerung": None,
        }
        typ = (anfrage.kopf.get("Content-Type") or "").split(";")[0].strip().lower()
        if typ == "application/json" and len(anfrage.koerper) <= JSON_PROTOKOLL_MAX:
            with contextlib.suppress(Abbruch):
                e["json"] = json_lesen(anfrage.koerper)
        return e

    def senden(self, antwort):
        self.send_response(antwort.status)
        for name, wert in antwort.kopf:
            self.send_header(name, wert)
        self.send_header("Content-Length", str(len(antwort.koerper)))
        if self.close_connection:
            self.send_header("Connection", "close")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(antwort.koerper)

    def stoeren(self, stoerung):
        """Carries out a scripted fault instead of the request."""
        if stoerung["art"] == "status":
            k = stoerung["koerper"]
            if isinstance(k, str):
                antwort = Antwort(stoerung["status"], k.encode("utf-8"), "text/plain; charset=utf-8")
            else:
                antwort = json_antwort(stoerung["status"], k)
            self.senden(antwort)
            return
        if stoerung["art"] == "zeit":
            self.server.dienst.stopp.wait(stoerung["sekunden"])
        # "trennen", and "zeit" after its wait: the connection ends without any reply.
        self.close_connection = True
        with contextlib.suppress(OSError):
            self.connection.shutdown(socket.SHUT_RDWR)

    def behandeln(self):
        dienst = self.server.dienst
        with dienst.laufend():
            try:
                koerper = self.koerper_lesen()
            except Abbruch as a:
                self.close_connection = True
                self.senden(a.antwort)
                return
            # self.path has lost repeated leading slashes; a client that sends them must hear 404.
            ziel = self.requestline.split()[1]
            roh_pfad, _, query = ziel.partition("?")
            anfrage = Anfrage(self.command, roh_pfad, query, self.headers, koerper)
            eintrag = None
            if not (anfrage.teile and anfrage.teile[0] == "_steuerung"):
                eintrag = dienst.zustand.empfangen_neu(self.eintrag(anfrage))
                stoerung = dienst.zustand.stoerung_fuer(self.command, roh_pfad)
                if stoerung:
                    with dienst.zustand.sperre:
                        eintrag["stoerung"] = stoerung["art"]
                        eintrag["status"] = stoerung.get("status")
                    if stoerung["art"] == "langsam":
                        dienst.stopp.wait(stoerung["sekunden"])
                    elif stoerung["art"] == "verlieren":
                        # Carried out like any request; only its answer never arrives.
                        dienst.beantworten(anfrage)
                        self.stoeren({"art": "trennen"})
                        return
                    else:
                        self.stoeren(stoerung)
                        return
            antwort = dienst.beantworten(anfrage)
            if eintrag is not None:
                with dienst.zustand.sperre:
                    eintrag["status"] = antwort.status
            self.senden(antwort)


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        art = sys.exc_info()[0]
        if art is not None and issubclass(art, (ConnectionError, TimeoutError)):
            return  # the client went away
        super().handle_error(request, client_address)


class Dienst:
    def __init__(self, daten, port=0, still=False, auto_bestaetigen=False):
        self.zustand = Zustand(daten, auto_bestaetigen)
        self.still = still
        self.stopp = threading.Event()
        self._aktiv = 0
        self._bedingung = threading.Condition()
        self.server = Server(("127.0.0.1", port), Behandler)
        self.server.dienst = self
        self.port = self.server.server_address[1]
        self.adresse = f"http://127.0.0.1:{self.port}"
        self.routen = api.routen(self.adresse) + seiten.routen() + steuerung.routen()
        self._faden = None

    @contextlib.contextmanager
    def laufend(self):
        with self._bedingung:
            self._aktiv += 1
        try:
            yield
        finally:
            with self._bedingung:
                self._aktiv -= 1
                self._bedingung.notify_all()

    def beantworten(self, anfrage):
        if anfrage.teile is None:
            return json_antwort(400, {"fehler": "Pfad ist kein UTF-8"})
        try:
            with self.zustand.sperre:
                erlaubt = []
                for methode, muster, behandlung in self.routen:
                    werte = passt(muster, anfrage.teile)
                    if werte is None:
                        continue
                    if methode == anfrage.methode:
                        return behandlung(self.zustand, anfrage, *werte)
                    erlaubt.append(methode)
            if erlaubt:
                return json_antwort(405, {"fehler": f"Methode {anfrage.methode} nicht erlaubt"},
                                    [("Allow", ", ".join(sorted(set(erlaubt))))])
            if anfrage.teile[0] in ("api", "_steuerung"):
                return json_antwort(404, {"fehler": "unbekannter Pfad"})
            return html_antwort(404, "Nicht gefunden", "<p><a href=\"/\">Übersicht</a></p>")
        except Abbruch as a:
            return a.antwort
        except Exception as e:  # a fault of the service itself must not end it
            traceback.print_exc()
            return json_antwort(500, {"fehler": f"interner Fehler: {e!r}"})

    def starten(self):
        self._faden = threading.Thread(target=self.server.serve_forever, kwargs={"poll_interval": 0.2},
                                       name="dienst", daemon=True)
        self._faden.start()

    def beenden(self):
        """No new connections; requests in flight may finish (held ones are released)."""
        self.stopp.set()
        self.server.shutdown()
        with self._bedingung:
            self._bedingung.wait_for(lambda: self._aktiv == 0, timeout=ENDE_FRIST_S)
        self.server.server_close()
        self.zustand.sichern()


def main(argv=None):
    parser = argparse.ArgumentParser(description="Tandorels lokaler Entwicklungsdienst")
    parser.add_argument("--port", type=int, default=STANDARD_PORT,
                        help=f"Port auf 127.0.0.1 (Vorgabe {STANDARD_PORT}; 0 wählt einen freien)")
    parser.add_argument("--daten", type=Path, help="Ordner für Zustand und Stücke (Vorgabe: ein neuer temporärer)")
    parser.add_argument("--still", action="store_true", help="keine Zeile pro Anfrage auf stderr")
    parser.add_argument("--auto-bestaetigen", action="store_true",
                        help="jeden neuen Gerätecode sofort bestätigen, nur in diesem Lauf "
                             "(weder in zustand.json noch in den Einstellungen gespeichert)")
    args = parser.parse_args(argv)
    if not 0 <= args.port <= 65535:
        parser.error("--port von 0 bis 65535")
    daten = args.daten or Path(tempfile.mkdtemp(prefix="tandorel-dienst-"))

    # Blocked before any thread starts, so only sigwait below receives them.
    signale = {signal.SIGTERM, signal.SIGINT}
    signal.pthread_sigmask(signal.SIG_BLOCK, signale)
    try:
        dienst = Dienst(daten, args.port, args.still, args.auto_bestaetigen)
    except OSError as e:
        print(f"Dienst startet nicht: {e}", file=sys.stderr)
        return 1
    except ValueError as e:  # JSONDecodeError included
        print(f"Dienst startet nicht: {daten / 'zustand.json'} unlesbar: {e}", file=sys.stderr)
        return 1
    dienst.starten()
    print(json.dumps({"adresse": dienst.adresse, "port": dienst.port, "daten": str(Path(daten).resolve())}),
          flush=True)
    signal.sigwait(signale)
    dienst.beenden()
    return 0


if __name__ == "__main__":
    sys.exit(main())
