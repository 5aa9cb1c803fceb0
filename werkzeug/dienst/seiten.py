"""HTML pages of the development service: the overview of what it received (also the web app's start
page), one page per recording, and the device confirmation page "/geraet". Every text from outside
is escaped."""

import datetime
import html
import http.cookies
import re
import time
import urllib.parse

from anfrage import Antwort, html_antwort

e = html.escape
BEREICH = re.compile(r"bytes=([0-9]{0,18})-([0-9]{0,18})")


def angemeldeter_nutzer(z, anfrage):
    try:
        keks = http.cookies.SimpleCookie(anfrage.kopfwert("Cookie") or "")
    except http.cookies.CookieError:
        return None
    sitzung = keks.get("tandorel_sitzung")
    return z.sitzungen.get(sitzung.value) if sitzung else None


def zeit(ms):
    if ms is None:
        return "–"
    return datetime.datetime.fromtimestamp(ms / 1000, datetime.timezone.utc).strftime("%Y-%m-%d %H:%M:%S UTC")


def aufnahme_link(sid):
    return f'<a href="/aufnahmen/{e(urllib.parse.quote(sid, safe=""))}"><code>{e(sid)}</code></a>'


def q(teil):
    return urllib.parse.quote(teil, safe="")


def sekunden(stuecke):
    """Seconds the chunks play, as far as their checks could read it."""
    return sum(s["pruefung"]["dauer_ms"] or 0 for s in stuecke) / 1000


def stuecke_kurz(a):
    teile = []
    for spur in a["tracks"]:
        da = a["stuecke"][spur]
        groesse = sum(s["bytes"] for s in da.values())
        teile.append(f"{e(spur)}: {len(da)} ({groesse} Byte), {sekunden(da.values()):.3f} s")
    return "<br>".join(teile)


def befunde_zahl(a):
    n = sum(not s["pruefung"]["ok"] for da in a["stuecke"].values() for s in da.values())
    return f'<span class="befund">{n}</span>' if n else "0"


def uebersicht(z, anfrage):
    nutzer = angemeldeter_nutzer(z, anfrage)
    teile = []
    if nutzer:
        teile.append(f"<p>Im Portal angemeldet als <b>{e(z.nutzer[nutzer].get('name') or nutzer)}</b>.</p>")
    teile.append(f"<p>Daten: <code>{e(str(z.daten))}</code> · <a href=\"/geraet\">Gerät bestätigen</a></p>")
    if z.auto_bestaetigen:
        teile.append("<p>Gerätecodes werden in diesem Lauf sofort bestätigt.</p>")

    teile.append("<h2>Aufnahmen</h2>")
    if not z.aufnahmen:
        teile.append("<p>Noch keine.</p>")
    else:
        zeilen = ["<tr><th>Id</th><th>Nutzer</th><th>Titel</th><th>Beginn</th><th>Status</th>"
                  "<th>Stücke</th><th>Befunde</th><th>Notizen</th><th>Lücken</th></tr>"]
        for sid, a in sorted(z.aufnahmen.items(), key=lambda p: p[1]["angelegtMs"], reverse=True):
            z.pruefungen_ergaenzen(a)
            status = "gelöscht" if a["geloescht"] else z.status(a)
            zeilen.append(
                f"<tr><td>{aufnahme_link(sid)}</td><td>{e(a['nutzer'])}</td><td>{e(a['title'])}</td>"
                f"<td>{e(a['startedAt'])}</td><td>{e(status)}</td><td>{stuecke_kurz(a)}</td>"
                f"<td>{befunde_zahl(a)}</td><td>{len(a['notizen'])}</td><td>{len(a['luecken'])}</td></tr>")
        teile.append("<table>" + "".join(zeilen) + "</table>")

    offen = [g for g in z.geraete.values() if g["zustand"] == "offen" and time.monotonic() < g["ablauf"]]
    if offen:
        teile.append("<h2>Offene Gerätecodes</h2><ul>")
        for g in offen:
            ziel = "/geraet?user_code=" + urllib.parse.quote(g["user_code"], safe="")
            teile.append(f'<li><a href="{e(ziel)}"><code>{e(g["user_code"])}</code></a></li>')
        teile.append("</ul>")

    teile.append("<h2>Nutzer</h2><ul>")
    for n in z.nutzer.values():
        teile.append(f"<li><code>{e(n['id'])}</code> {e(n.get('name') or '')} {e(n.get('email') or '')}"
                     f" · {e(n.get('firma') or '')}</li>")
    teile.append("</ul>")
    return html_antwort(200, "Tandorel-Entwicklungsdienst", "\n".join(teile))


def aufnahme_seite(z, anfrage, sid):
    a = z.aufnahmen.get(sid)
    if a is None:
        return html_antwort(404, "Aufnahme unbekannt", f"<p><code>{e(sid)}</code> gibt es hier nicht.</p>")
    z.pruefungen_ergaenzen(a)
    teile = [
        "<p><a href=\"/\">Übersicht</a></p><table>",
        f"<tr><th>Id</th><td><code>{e(sid)}</code></td></tr>",
        f"<tr><th>Titel</th><td>{e(a['title'])}</td></tr>",
        f"<tr><th>Beginn</th><td>{e(a['startedAt'])}</td></tr>",
        f"<tr><th>Status</th><td>{e('gelöscht' if a['geloescht'] else z.status(a))}</td></tr>",
        f"<tr><th>Dauer</th><td>{a['durationMs']} ms</td></tr>",
        f"<tr><th>Termin</th><td>{e(a['calendarEventId'] or '–')}</td></tr>",
        f"<tr><th>Ordner</th><td><code>{e(str(z.ordner(a)))}</code></td></tr>",
        "</table><h2>Stücke</h2><table><tr><th>Spur</th><th>Nr.</th><th>Dauer</th><th>Kanäle</th><th>Byte</th>"
        "<th>SHA-256</th><th>Datei</th><th>Befund</th><th>Anhören</th></tr>",
    ]
    for spur in a["tracks"]:
        for nr, s in sorted(a["stuecke"][spur].items(), key=lambda p: int(p[0])):
            p = s["pruefung"]
            dauer = "–" if p["dauer_ms"] is None else f"{p['dauer_ms'] / 1000:.3f} s"
            befund = "<td>–</td>" if p["ok"] else f'<td class="befund">{e(p["befund"])}</td>'
            quelle = f"/aufnahmen/{q(sid)}/stuecke/{q(spur)}/{q(nr)}"
            teile.append(f"<tr><td>{e(spur)}</td><td>{e(nr)}</td><td>{dauer}</td><td>{p['kanaele'] or '–'}</td>"
                         f"<td>{s['bytes']}</td><td><code>{e(s['sha256'])}</code></td><td>{e(s['datei'])}</td>"
                         f'{befund}<td><audio controls preload="none" src="{e(quelle)}"></audio></td></tr>')
    teile.append("</table><h2>Notizen</h2><ul>")
    for n in a["notizen"]:
        teile.append(f"<li>{n['beiMs']} ms: {e(n['text'])}</li>")
    teile.append("</ul><h2>Lücken</h2><ul>")
    for l in a["luecken"]:
        teile.append(f"<li>{e(l['spur'])} bei {l['beiMs']} ms, {l['dauerMs']} ms: {e(l['grund'])}</li>")
    teile.append("</ul><h2>Fertigmeldungen</h2><ul>")
    for m in a["meldungen"]:
        teile.append(f"<li>{zeit(m['zeitMs'])}: {m.get('antwort')}, {m['durationMs']} ms, "
                     f"{e(', '.join(f'{k}: {v}' for k, v in sorted(m['chunks'].items())))}</li>")
    teile.append("</ul>")
    if not a["geloescht"]:
        ziel = "/aufnahmen/" + urllib.parse.quote(sid, safe="") + "/loeschen"
        teile.append(f'<form method="post" action="{e(ziel)}"><button>Im Portal löschen</button></form>')
    return html_antwort(200, "Aufnahme " + (a["title"] or sid), "\n".join(teile))


def bereich(wert, laenge):
    """(first, last) byte of a Range header's one range; None for the whole file (no header, an
    invalid one, or one this service does not serve: several ranges, another unit), False when
    the range lies past the end."""
    treffer = BEREICH.fullmatch(wert.strip()) if wert else None
    if treffer is None or treffer.group(1) == treffer.group(2) == "":
        return None
    von, bis = treffer.group(1), treffer.group(2)
    if von == "":  # the last n bytes
        n = int(bis)
        return (max(0, laenge - n), laenge - 1) if n and laenge else False
    von = int(von)
    if bis != "" and int(bis) < von:
        return None  # no valid range: the header does not count
    if von >= laenge:
        return False
    return von, laenge - 1 if bis == "" else min(int(bis), laenge - 1)


def stueck_datei(z, anfrage, sid, spur, nr):
    """The stored chunk for the page's player; players ask for byte ranges to seek."""
    a = z.aufnahmen.get(sid)
    eintrag = a["stuecke"].get(spur, {}).get(nr) if a else None
    try:
        daten = (z.ordner(a) / eintrag["datei"]).read_bytes() if eintrag else None
    except OSError:
        daten = None
    if daten is None:
        return html_antwort(404, "Stück unbekannt", "<p><a href=\"/\">Übersicht</a></p>")
    kopf = [("Accept-Ranges", "bytes")]
    teil = bereich(anfrage.kopfwert("Range"), len(daten))
    if teil is False:
        return Antwort(416, b"", None, kopf + [("Content-Range", f"bytes */{len(daten)}")])
    if teil is None:
        return Antwort(200, daten, "audio/mp4", kopf)
    von, bis = teil
    return Antwort(206, daten[von:bis + 1], "audio/mp4", kopf + [("Content-Range", f"bytes {von}-{bis}/{len(daten)}")])


def aufnahme_loeschen(z, anfrage, sid):
    a = z.aufnahmen.get(sid)
    if a is None:
        return html_antwort(404, "Aufnahme unbekannt", "")
    a["geloescht"] = True
    z.sichern()
    return Antwort(303, b"", None, [("Location", "/aufnahmen/" + urllib.parse.quote(sid, safe=""))])


def geraet_formular(user_code="", hinweis=""):
    return (f"{hinweis}<form method=\"post\" action=\"/geraet\">"
            f"<p><label>Code <input name=\"user_code\" value=\"{e(user_code)}\" autofocus></label></p>"
            "<p><button name=\"aktion\" value=\"bestaetigen\">Bestätigen</button> "
            "<button name=\"aktion\" value=\"ablehnen\">Ablehnen</button></p></form>")


def geraet_seite(z, anfrage):
    code = (anfrage.parameter().get("user_code") or [""])[0]
    return html_antwort(200, "Gerät anmelden", geraet_formular(code, "<p>Der Code steht im Fenster von Tandorel.</p>"))


def geraet_entscheiden(z, anfrage):
    felder = anfrage.form()
    code = felder.get("user_code", "")
    aktion = felder.get("aktion", "")
    eintrag = z.geraet_nach_user_code(code)
    if eintrag is None:
        return html_antwort(404, "Gerät anmelden", geraet_formular(code, "<p><b>Diesen Code gibt es nicht.</b></p>"))
    grund = z.geraet_entscheiden(eintrag, aktion, angemeldeter_nutzer(z, anfrage))
    if grund:
        return html_antwort(409, "Gerät anmelden", geraet_formular(code, f"<p><b>{e(grund)}</b></p>"))
    text = "bestätigt. Tandorel meldet sich gleich an." if aktion == "bestaetigen" else "abgelehnt."
    return html_antwort(200, "Gerät anmelden", f"<p>Der Code <code>{e(eintrag['user_code'])}</code> ist {text}</p>")


def einstellungen_seite(z, anfrage):
    return html_antwort(200, "Einstellungen",
                        "<h2 id=\"kalender\">Kalender</h2><p>Der Entwicklungsdienst hat keinen echten Kalender; "
                        "Termine setzt die Steuerung unter <code>/_steuerung/termine</code>.</p>"
                        "<p><a href=\"/\">Übersicht</a></p>")


def routen():
    return [
        ("GET", ("",), uebersicht),
        ("GET", ("aufnahmen", "{}"), aufnahme_seite),
        ("GET", ("aufnahmen", "{}", "stuecke", "{}", "{}"), stueck_datei),
        ("POST", ("aufnahmen", "{}", "loeschen"), aufnahme_loeschen),
        ("GET", ("geraet",), geraet_seite),
        ("POST", ("geraet",), geraet_entscheiden),
        ("GET", ("einstellungen",), einstellungen_seite),
    ]

