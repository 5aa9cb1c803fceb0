// What the UI thread does with the results of worker threads.

#include <fmt/format.h>

#include "kern/oberflaeche/status.hpp"
#include "kern/protokoll.hpp"
#include "kern/texte.hpp"
#include "win/app/app.hpp"
#include "win/fenster/fenster.hpp"

namespace win::app {

using kern::texte::T;
using kern::texte::V;

namespace id = fenster::id;

namespace {

std::optional<Nachricht> naechste() {
  std::lock_guard lock(NACHRICHTEN.sperre);
  if (NACHRICHTEN.schlange.empty()) return std::nullopt;
  Nachricht n = std::move(NACHRICHTEN.schlange.front());
  NACHRICHTEN.schlange.pop_front();
  return n;
}

// A result of a sign-in other than the one the shell holds now is left over from a cancelled one.
bool veraltet(const App& app, const kern::anmeldung::Abbruch& anmeldung) {
  return !anmeldung || anmeldung != app.anmeldung_abbruch;
}

// The end of the test run's own sign-in, for its waiting thread.
void testlauf_anmeldung(App& app, kern::oberflaeche::Anmeldephase phase, std::string fehler = {}) {
  if (!app.testlauf) return;
  std::lock_guard lock(app.testlauf->sperre);
  app.testlauf->phase = phase;
  app.testlauf->fehler = std::move(fehler);
}

void hinweise_merken(App& app, const std::string& konto, const kern::schnittstelle::Ich& ich) {
  if (ich.hinweis) app.hinweise[konto] = *ich.hinweis;
}

void behandeln(App& app, nachricht::Code& n) {
  if (veraltet(app, n.anmeldung)) return;
  kern::protokoll::schreibe(
      fmt::format("Gerätecode angefordert: {} (gültig {} s)", n.code.user_code, n.code.gueltig_s));
  if (HWND f = app.anmelde_fenster) {
    fenster::text_setzen(f, id::ANMELDUNG_CODE, n.code.user_code);
    fenster::text_setzen(f, id::ANMELDUNG_STATUS, kern::texte::fuellen(V::CodeBestaetigen, n.code.adresse));
    fenster::aktiv_setzen(f, id::ANMELDUNG_OEFFNEN, true);
    fenster::aktiv_setzen(f, id::ANMELDUNG_KOPIEREN, true);
    // The browser shows the confirmation page at once.
    oeffnen(n.code.adresse_komplett);
  }
  if (app.testlauf) kern::protokoll::schreibe(fmt::format("Testlauf: Code bestätigen unter {}", n.code.adresse_komplett));
  app.geraetecode = std::move(n.code);
}

void behandeln(App& app, nachricht::Angemeldet& n) {
  // Confirmed in the browser: it counts even when its window was closed or another sign-in
  // began meanwhile; only the sign-in the window shows is ended here.
  const bool aktuell = n.anmeldung && n.anmeldung == app.anmeldung_abbruch;
  if (aktuell) {
    app.anmeldung_abbruch.reset();
    app.geraetecode.reset();
  }
  const auto& e = n.ergebnis;
  const kern::konten::Konto konto = kern::konten::Konto::aus_ich(e.server, e.ich);
  std::string meldung;
  bool meldung_fehler = false;
  if (auto gespeichert = app.tokens->schreibe(kern::anmeldung::konto_name(konto.id), e.token); !gespeichert) {
    kern::protokoll::schreibe(fmt::format("Token nicht gespeichert: {}", gespeichert.error()));
    meldung = kern::texte::fuellen(V::AnmeldungFehlgeschlagen, gespeichert.error());
    meldung_fehler = true;
  } else {
    kern::protokoll::schreibe(
        fmt::format("Angemeldet als {} (Konto {})", konto.email.empty() ? "?" : konto.email, konto.id));
    meldung = kern::texte::fuellen(V::AngemeldetAls, konto.email.empty() ? konto.nutzer_id : konto.email,
                                   konto.firma.value_or(""));
    const std::optional<std::string> vorher = app.konten.aktiv;
    app.konten.eintragen(konto);
    // The active account never changes under a running recording.
    if (app.gesperrt() && vorher && *vorher != konto.id) app.konten.wechseln(*vorher);
    if (e.ich) hinweise_merken(app, konto.id, *e.ich);
    app.ablage->ohne_konto_zuordnen(konto.id);
    app.zugaenge_setzen();
    app.termine_holen(true);
    if (app.testlauf) {
      // The test run opens no windows.
    } else if (!app.portal_offen()) {
      app.einstellungen_neu();
      if (app.portal_verfuegbar() && app.anmelde_fenster) app.form_zu(app.anmelde_fenster);
      app.portal_oeffnen();
    } else {
      app.konto_gewechselt();
    }
  }
  // Last: the waiting thread reads the records once this phase has ended.
  if (aktuell) testlauf_anmeldung(app, meldung_fehler ? kern::oberflaeche::Anmeldephase::Fehlgeschlagen
                                                      : kern::oberflaeche::Anmeldephase::Keine,
                                  meldung);
  if (HWND f = app.anmelde_fenster; f && aktuell) {
    fenster::text_setzen(f, id::ANMELDUNG_CODE, "");
    fenster::text_setzen(f, id::ANMELDUNG_STATUS, meldung);
    fenster::aktiv_setzen(f, id::ANMELDUNG_OEFFNEN, false);
    fenster::aktiv_setzen(f, id::ANMELDUNG_KOPIEREN, false);
  }
}

void behandeln(App& app, nachricht::AnmeldungFehler& n) {
  if (veraltet(app, n.anmeldung)) return;
  kern::protokoll::schreibe(fmt::format("Anmeldung fehlgeschlagen: {}", n.text));
  testlauf_anmeldung(app, kern::oberflaeche::Anmeldephase::Fehlgeschlagen, n.text);
  app.geraetecode.reset();
  if (HWND f = app.anmelde_fenster) {
    fenster::text_setzen(f, id::ANMELDUNG_CODE, "");
    fenster::text_setzen(f, id::ANMELDUNG_STATUS, kern::texte::fuellen(V::AnmeldungFehlgeschlagen, n.text));
  }
}

void behandeln(App& app, nachricht::Ich& n) {
  hinweise_merken(app, n.konto, n.ich);
  for (kern::konten::Konto& k : app.konten.konten) {
    if (k.id != n.konto) continue;
    k.name = n.ich.name.value_or("");
    k.email = n.ich.email.value_or("");
    k.firma = n.ich.firma;
    if (k.nutzer_id.empty()) k.nutzer_id = n.ich.nutzer_id;
    app.konten.sichern();
    return;
  }
}

void behandeln(App& app, nachricht::AufnahmeEnde& n) {
  if (n.fehler) {
    kern::protokoll::schreibe(fmt::format("Aufnahme {}: Abschluss gescheitert: {}", n.aufnahme, *n.fehler));
    // Closed as after a crash: what was stored stays and goes to the service.
    app.ablage->wiederherstellen();
    if (const auto a = app.ablage->hole(n.aufnahme)) {
      n.dauer_ms = a->dauer_ms.value_or(0);
      n.luecken = a->luecken;
    }
  }
  app.abschluss_laeuft = false;
  laufend().abschluss.schliessen();
  // A stop the shell did not start itself (at the PC's sleep) leaves these behind.
  app.leiste_verbergen();
  if (app.notiz_fenster) app.form_zu(app.notiz_fenster);
  // The PC may sleep again.
  SetThreadExecutionState(ES_CONTINUOUS);
  app.warteschlange->wecken();
  // Ended for the PC's sleep: that balloon says so, and offers to go on.
  const bool schlaf = n.aufnahme == laufend().vor_dem_schlaf || n.aufnahme == app.hinweis_neustart;
  if (!schlaf)
    app.hinweis(kern::texte::t(T::AufnahmeBeendet), kern::oberflaeche::ende_text(n.dauer_ms, n.luecken.size()));
  if (app.beenden_nach_abschluss) PostMessageW(app.haupt_fenster, WM_CLOSE, 0, 0);
}

void behandeln(App& app, nachricht::Termine& n) {
  const kern::konten::Konto* aktiv = app.konten.aktives();
  if (!aktiv || aktiv->id != n.konto) return;
  if (!n.ergebnis) {
    kern::protokoll::schreibe(fmt::format("Termine nicht geladen: {}", n.ergebnis.error().text()));
    return;
  }
  app.kalender_status = std::move(n.ergebnis->status);
  app.termine = std::move(n.ergebnis->liste);
}

void behandeln(App& app, nachricht::Portal& n) { app.portal_angekommen(n); }

void behandeln(App& app, nachricht::Fortsetzung& n) { app.fortsetzung_angekommen(n); }

}  // namespace

void App::nachrichten() {
  while (auto n = naechste()) std::visit([&](auto& inhalt) { behandeln(*this, inhalt); }, *n);
  symbol_setzen(false);
}

}  // namespace win::app
