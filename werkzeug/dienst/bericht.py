#!/usr/bin/env python3
"""A short report of what the running development service received, for the end of a run:

    /usr/bin/python3 werkzeug/dienst/bericht.py --adresse http://127.0.0.1:8484 [--seit MS]

For each recording created at or after MS (milliseconds since 1970; every one without --seit):
title, id, status, per track its chunks and the seconds they play, notes, gaps, every finding and
the recording's page; at the end the overview's address. Exit code 0: recordings listed, none
with findings; 1: no recording matched; 2: findings; 3: the service cannot be reached.
"""

import argparse
import datetime
import http.client
import json
import sys
import urllib.error
import urllib.parse
import urllib.request

FRIST_S = 10
OK, KEINE, BEFUNDE, UNERREICHBAR = 0, 1, 2, 3


def abfragen(adresse, pfad):
    with urllib.request.urlopen(adresse + "/_steuerung/" + pfad, timeout=FRIST_S) as antwort:
        return json.loads(antwort.read().decode("utf-8"))


def einzeilig(text):
    # Titles come from the program and may hold anything; the report keeps one line per fact.
    return "".join(" " if not z.isprintable() else z for z in str(text))


def zeit(ms):
    return datetime.datetime.fromtimestamp(ms / 1000, datetime.timezone.utc).strftime("%Y-%m-%d %H:%M:%S UTC")


def aufnahme_zeilen(adresse, a, befunde):
    status = a["status"] + (", im Portal gelöscht" if a.get("geloescht") else "")
    kopf = f"Aufnahme „{einzeilig(a['title'])}“ ({einzeilig(a['id'])}), {zeit(a['angelegtMs'])}, Status {status}"
    zeilen = [kopf]
    spuren = []
    for spur in a["tracks"]:
        stuecke = a["stuecke"].get(spur, {}).values()
        sekunden = sum((s.get("pruefung") or {}).get("dauer_ms") or 0 for s in stuecke) / 1000
        spuren.append(f"{spur}: {len(stuecke)} {'Stück' if len(stuecke) == 1 else 'Stücke'}, {sekunden:.3f} s")
    zeilen.append("  " + " · ".join(spuren))
    zeilen.append(f"  Notizen: {len(a['notizen'])} · Lücken: {len(a['luecken'])} · Befunde: {len(befunde)}")
    zeilen += [f"  Befund {b['spur']}/{b['nr']}: {einzeilig(b['befund'])}" for b in befunde]
    zeilen.append(f"  {adresse}/aufnahmen/{urllib.parse.quote(a['id'], safe='')}")
    return zeilen


def main(argv=None):
    parser = argparse.ArgumentParser(description="Bericht über die Aufnahmen des laufenden Entwicklungsdienstes")
    parser.add_argument("--adresse", required=True, help="Adresse des Dienstes, etwa http://127.0.0.1:8484")
    parser.add_argument("--seit", type=int, default=0, metavar="MS",
                        help="nur Aufnahmen, die ab dieser Zeit angelegt wurden (ms seit 1970)")
    args = parser.parse_args(argv)
    adresse = args.adresse.rstrip("/")
    try:
        aufnahmen = abfragen(adresse, "zustand")["aufnahmen"]
        befunde = abfragen(adresse, "befunde")["befunde"]
    except (OSError, http.client.HTTPException, ValueError, KeyError, TypeError) as e:
        # URLError and timeouts are OSErrors, a broken reply a ValueError or a missing key.
        print(f"Dienst unter {adresse} nicht erreichbar: {e}", file=sys.stderr)
        return UNERREICHBAR

    gewaehlt = sorted((a for a in aufnahmen.values() if a["angelegtMs"] >= args.seit),
                      key=lambda a: (a["angelegtMs"], a["id"]))
    mit_befund = 0
    for a in gewaehlt:
        eigene = [b for b in befunde if b["aufnahme"] == a["id"]]
        mit_befund += bool(eigene)
        print("\n".join(aufnahme_zeilen(adresse, a, eigene)))
    if not gewaehlt:
        print("Keine Aufnahme" + (f" seit {zeit(args.seit)}" if args.seit else ""))
    print(f"Übersicht: {adresse}/")
    if not gewaehlt:
        return KEINE
    return BEFUNDE if mit_befund else OK


if __name__ == "__main__":
    sys.exit(main())
