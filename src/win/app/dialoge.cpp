// The consent dialog, the note window and the sign-in window, and where the commands of every
// form go.

#include <fmt/format.h>

#include <algorithm>
#include <exception>

#include "kern/einstellungen.hpp"
#include "kern/oberflaeche/formulare.hpp"
#include "kern/protokoll.hpp"
#include "kern/texte.hpp"
#include "kern/utf8.hpp"
#include "win/app/app.hpp"
#include "win/fenster/fenster.hpp"
#include "win/gemeinsam/faeden.hpp"

namespace win::app {

namespace o = kern::oberflaeche;
namespace id = fenster::id;
using kern::texte::T;

namespace {

// A continuation takes the sentence of the recording's own account, whichever account is active
// now. If that recording has no account, the general short sentence is used, not the active
// account's. The active account counts for new recordings and when the recording is not found.
std::string satz_fuer(const App& app, const std::optional<std::string>& fortsetzen) {
  std::optional<std::string> schluessel;
  std::optional<kern::ablage::Aufnahme> a;
  if (fortsetzen) a = app.ablage->hole(*fortsetzen);
  if (a)
    schluessel = a->konto;
  else if (const kern::konten::Konto* k = app.konten.aktives())
    schluessel = k->id;
  // There is no entry until the account's current-user reply has been stored; the general sentence
  // below covers that time.
  if (schluessel)
    if (auto it = app.hinweise.find(*schluessel); it != app.hinweise.end())
      return kern::texte::aktuelle_sprache() == kern::texte::Sprache::En ? it->second.second : it->second.first;
  return std::string(kern::texte::t(T::KurzerHinweis));
}

void einwilligung_befehl(App& app, HWND f, WORD steuer, WORD code) {
  switch (steuer) {
    case id::EINWILLIGUNG_KOPIEREN:
      if (code != BN_CLICKED) return;
      // Read back from the control, so the clipboard gets exactly the sentence on display.
      kopieren(app.haupt_fenster, fenster::text_lesen(f, id::EINWILLIGUNG_SATZ));
      fenster::text_setzen(f, id::EINWILLIGUNG_KOPIEREN, kern::texte::t(T::Kopiert));
      return;
    case id::EINWILLIGUNG_TITEL:
      if (code == EN_CHANGE) fenster::feld_kappen(f, id::EINWILLIGUNG_TITEL, o::Feld::Titel);
      return;
    case id::EINWILLIGUNG_HAKEN:
      // The start button follows the tick in both directions: removing it disables the button
      // again.
      fenster::aktiv_setzen(f, id::EINWILLIGUNG_START, fenster::angehakt(f));
      return;
    case id::EINWILLIGUNG_ABBRECHEN:
      if (code == BN_CLICKED) app.form_zu(f);
      return;
    case id::EINWILLIGUNG_START: {
      if (code != BN_CLICKED) return;
      // The tick is read again at the moment of starting, so consent does not depend on the
      // button's enabled state alone.
      if (!fenster::angehakt(f)) {
        fenster::text_setzen(f, id::EINWILLIGUNG_STATUS, kern::texte::t(T::ZuerstBestaetigen));
        return;
      }
      // A continuation needs the service's answer first, so the dialog stays open and the title is
      // not read. The lock is checked again because a recording may have begun since the dialog
      // opened.
      if (app.fortsetzen_id) {
        if (app.gesperrt())
          fenster::text_setzen(f, id::EINWILLIGUNG_STATUS, kern::texte::t(T::AufnahmeLaeuftSchon));
        else
          app.fortsetzen_anfragen(f, *app.fortsetzen_id);
        return;
      }
      const std::string eingabe = fenster::text_lesen(f, id::EINWILLIGUNG_TITEL);
      // Trimmed before it is cut, so that leading blanks do not use up the permitted length. A
      // title of blanks only ends up empty and is replaced by the local date and time.
      std::string titel(o::gekuerzt(o::Feld::Titel, kern::utf8::trimmen(eingabe)));
      if (titel.empty()) titel = lokaler_titel();
      // On failure the dialog stays open with its entries, and `aufnahme_starten` has kept the
      // meeting, so the user can simply press start again.
      if (auto r = app.aufnahme_starten(titel); r)
        app.form_zu(f);
      else
        fenster::text_setzen(f, id::EINWILLIGUNG_STATUS, kern::texte::start_fehler(r.error()));
      return;
    }
    default:
      return;
  }
}

// Typing and pasting arrive as EN_CHANGE and cap the field at once; the two buttons react to
// clicks only.
void notiz_befehl(App& app, HWND f, WORD steuer, WORD code) {
  if (steuer == id::NOTIZ_FELD && code == EN_CHANGE) fenster::feld_kappen(f, id::NOTIZ_FELD, o::Feld::Notiz);
  if (code != BN_CLICKED) return;
  if (steuer == id::NOTIZ_SCHLIESSEN) app.form_zu(f);
  if (steuer == id::NOTIZ_SPEICHERN) app.notiz_speichern(f);
}

void anmelde_befehl(App& app, HWND f, WORD steuer, WORD code) {
  if (steuer == id::ANMELDUNG_SERVER && code == EN_CHANGE)
    fenster::feld_kappen(f, id::ANMELDUNG_SERVER, o::Feld::Server);
  if (code != BN_CLICKED) return;
  switch (steuer) {
    case id::ANMELDUNG_CODE_ANFORDERN:
      app.anmelden_beginnen(f);
      return;
    case id::ANMELDUNG_OEFFNEN:
      // `anmeldung_starten` clears the code, so between a new request and its answer there is no
      // old address to open.
      if (app.geraetecode) oeffnen(app.geraetecode->adresse_komplett);
      return;
    case id::ANMELDUNG_KOPIEREN:
      if (app.geraetecode) kopieren(app.haupt_fenster, app.geraetecode->user_code);
      return;
    case id::ANMELDUNG_SCHLIESSEN:
      app.form_zu(f);
      return;
    default:
      return;
  }
}

// The sign-in's results on to the UI thread, each with the sign-in it belongs to.
void melden(kern::anmeldung::Ergebnis e) {
  // Runs on the sign-in thread and touches only its argument, whose parts are moved into the
  // message. The last branch takes whatever alternative remains and relies on it having a `text`;
  // a new alternative without one would not compile.
  std::visit(
      [&](auto& art) {
        using A = std::decay_t<decltype(art)>;
        if constexpr (std::is_same_v<A, kern::anmeldung::Geraetecode>)
          senden(nachricht::Code{e.anmeldung, std::move(art)});
        else if constexpr (std::is_same_v<A, kern::anmeldung::Angemeldet>)
          senden(nachricht::Angemeldet{e.anmeldung, std::move(art)});
        else
          senden(nachricht::AnmeldungFehler{e.anmeldung, std::move(art.text)});
      },
      e.art);
}

}  // namespace

// Seconds are not passed on, so two untitled recordings begun in the same minute get the same
// title.
std::string lokaler_titel() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  return o::standardtitel(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute);
}

// Commands arrive as posted messages and may come after their window was closed, so the handle
// must match one of the four open dialogs. Null is turned away first because closed dialogs are
// null as well and would match.
void App::formular_befehl(HWND formular, WORD steuer, WORD code) {
  if (!formular) return;
  const bool bekannt = formular == einwilligung_fenster || formular == notiz_fenster || formular == anmelde_fenster ||
                       formular == einstellungen_fenster;
  if (!bekannt) return;
  if (steuer == IDCANCEL) {
    form_zu(formular);
    return;
  }
  // Enter is turned into a click on the form's main button, so it takes the same path as the
  // mouse: in the note window it becomes NOTIZ_SPEICHERN with BN_CLICKED. The settings dialog has
  // no such button and just closes.
  if (steuer == IDOK) {
    if (formular == einstellungen_fenster) {
      form_zu(formular);
      return;
    }
    steuer = formular == einwilligung_fenster ? id::EINWILLIGUNG_START
             : formular == notiz_fenster      ? id::NOTIZ_SPEICHERN
                                              : id::ANMELDUNG_CODE_ANFORDERN;
    code = BN_CLICKED;
    // Enter never presses a disabled default button (a continuation's request is in flight);
    // before the box is ticked it still says what is missing.
    HWND knopf = GetDlgItem(formular, steuer);
    if (knopf && !IsWindowEnabled(knopf)) {
      if (formular == einwilligung_fenster && !fenster::angehakt(formular))
        fenster::text_setzen(formular, id::EINWILLIGUNG_STATUS, kern::texte::t(T::ZuerstBestaetigen));
      return;
    }
  }
  // `bekannt` has ruled out foreign handles, so the last branch can only be the sign-in window.
  if (formular == einstellungen_fenster)
    einstellungen_befehl(formular, steuer, code);
  else if (formular == einwilligung_fenster)
    einwilligung_befehl(*this, formular, steuer, code);
  else if (formular == notiz_fenster)
    notiz_befehl(*this, formular, steuer, code);
  else
    anmelde_befehl(*this, formular, steuer, code);
}

// Only one consent dialog exists at a time. If it is already open it comes to the front and both
// arguments are dropped, so its title, meeting and continuation stay as they were.
void App::einwilligung_zeigen(std::optional<std::string> termin, std::optional<std::string> fortsetzen) {
  if (einwilligung_fenster) {
    SetForegroundWindow(einwilligung_fenster);
    return;
  }
  HWND f = fenster::einwilligung(fenster::aktuell(schriften), satz_fuer(*this, fortsetzen));
  // Without a window the members stay untouched; `neustart_zeigen` recognises this by the null
  // `einwilligung_fenster`.
  if (!f) return;
  if (HWND titel = GetDlgItem(f, id::EINWILLIGUNG_TITEL)) SetFocus(titel);
  const auto alt = fortsetzen ? ablage->hole(*fortsetzen) : std::nullopt;
  // A continuation goes on in the same record, so its title is shown but cannot be edited.
  if (alt) {
    fenster::text_setzen(f, id::EINWILLIGUNG_TITEL, alt->titel);
    fenster::aktiv_setzen(f, id::EINWILLIGUNG_TITEL, false);
  }
  // Clears what an earlier dialog left behind; `aufnahme_starten` would otherwise attach that
  // meeting to an unrelated recording. Callers that want to set a meeting themselves, such as
  // `neustart_zeigen`, must do so after this call.
  einwilligung_termin.reset();
  if (termin && !fortsetzen) {
    const auto it = std::find_if(termine.begin(), termine.end(), [&](const auto& t) { return t.id == *termin; });
    if (it != termine.end()) {
      fenster::text_setzen(f, id::EINWILLIGUNG_TITEL, it->titel);
      fenster::text_setzen(f, id::EINWILLIGUNG_STATUS, kern::texte::t(T::TerminInDieNotiz));
      einwilligung_termin = it->id;
    }
  }
  // Assigned on each opening, also with an empty value, because `einwilligung_befehl` tells a
  // continuation from a new recording by it. The move comes after the last use of the parameter.
  fortsetzen_id = std::move(fortsetzen);
  einwilligung_fenster = f;
}

void App::notiz_zeigen() {
  if (notiz_fenster) {
    SetForegroundWindow(notiz_fenster);
    return;
  }
  notiz_fenster = fenster::notiz(fenster::aktuell(schriften));
  // If the window could not be created, GetDlgItem on null finds no field and the focus stays
  // where it is.
  if (HWND feld = GetDlgItem(notiz_fenster, id::NOTIZ_FELD)) SetFocus(feld);
}

void App::notiz_speichern(HWND f) {
  using A = o::Notizergebnis::Art;
  const auto& r = laufend().rekorder;
  // The recording may have ended while the user was typing; the text then stays in the field and
  // only the status changes.
  if (!r || abschluss_laeuft) {
    fenster::text_setzen(f, id::NOTIZ_STATUS, o::notiz_meldung({A::KeineAufnahme}));
    return;
  }
  const std::string eingabe = fenster::text_lesen(f, id::NOTIZ_FELD);
  // The session may refuse the note. The time comes from `notiz_uhr`, read at saving, so the note
  // is placed when it is saved and not when the window was opened.
  const auto gespeichert = r->sitzung()->notiz(o::gekuerzt(o::Feld::Notiz, eingabe), notiz_uhr());
  if (!gespeichert) {
    // The text stays in the field, to be changed or kept for later.
    const A art = gespeichert.error() == kern::spur::NotizAbgelehnt::Voll ? A::Voll : A::Leer;
    fenster::text_setzen(f, id::NOTIZ_STATUS, o::notiz_meldung({art}));
    return;
  }
  fenster::text_setzen(f, id::NOTIZ_FELD, "");
  // Read after the note was accepted, to report the number of notes in the record; 0 if the record
  // cannot be found.
  const auto a = ablage->hole(r->sitzung()->aufnahme_id());
  fenster::text_setzen(f, id::NOTIZ_STATUS,
                       o::notiz_meldung({A::Gespeichert, *gespeichert, a ? a->notizen.size() : 0}));
}

void App::anmeldung_zeigen() {
  if (anmelde_fenster) {
    SetForegroundWindow(anmelde_fenster);
    return;
  }
  anmelde_fenster = fenster::anmeldung(fenster::aktuell(schriften), einstellungen.server);
  // The wording depends on whether any account exists at all, not on whether one is active.
  fenster::text_setzen(anmelde_fenster, id::ANMELDUNG_STATUS,
                       kern::texte::t(konten.konten.empty() ? T::NichtAngemeldet : T::WeiteresKontoAnmelden));
}

void App::anmelden_beginnen(HWND f) {
  // Cut to the field's limit first, then cleaned up. The comparison uses the cleaned form, so an
  // entry that differs only in what the cleaning removes causes no save.
  const std::string server = kern::einstellungen::server_bereinigen(
      o::gekuerzt(o::Feld::Server, fenster::text_lesen(f, id::ANMELDUNG_SERVER)));
  if (server != einstellungen.server) {
    einstellungen.server = server;
    einstellungen.sichern();
    kern::protokoll::schreibe(fmt::format("Server für die Anmeldung: {}", server));
  }
  // Removes the traces of an earlier attempt before the new one starts: the old code is no longer
  // valid for it, and both buttons need a code to act on.
  fenster::text_setzen(f, id::ANMELDUNG_CODE, "");
  fenster::text_setzen(f, id::ANMELDUNG_STATUS, kern::texte::t(T::CodeWirdAngefordert));
  fenster::aktiv_setzen(f, id::ANMELDUNG_OEFFNEN, false);
  fenster::aktiv_setzen(f, id::ANMELDUNG_KOPIEREN, false);
  anmeldung_starten(server);
}

void App::anmeldung_starten(const std::string& server) {
  // The flag is shared with the running sign-in thread, which is told to stop but not waited for.
  if (auto alt = std::exchange(anmeldung_abbruch, nullptr)) alt->store(true);
  // A fresh flag, not the old one reset: the earlier thread still holds the old one, and setting
  // that back to false would revive it.
  anmeldung_abbruch = kern::anmeldung::neuer_abbruch();
  geraetecode.reset();
  auto faden = faeden::starten(
      L"anmeldung",
      [klient = kern::schnittstelle::Schnittstelle::neu(server, std::nullopt, netz), abbruch = anmeldung_abbruch] {
        kern::anmeldung::anmelden(klient, abbruch, melden);
      },
      // The sign-in window must not wait for ever.
      [abbruch = anmeldung_abbruch](std::string fehler) {
        senden(nachricht::AnmeldungFehler{abbruch, std::move(fehler)});
      });
  if (!faden) {
    kern::protokoll::schreibe(fmt::format("Anmeldung: Faden nicht gestartet: {}", faden.error()));
    std::terminate();
  }
}

}  // namespace win::app
