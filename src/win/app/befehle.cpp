// The tray menu as a Windows popup menu, and the one function that carries out every command.

#include <fmt/format.h>

#include <algorithm>

#include "kern/oberflaeche/menue.hpp"
#include "kern/protokoll.hpp"
#include "kern/utf8.hpp"
#include "kern/zeit.hpp"
#include "win/app/app.hpp"
#include "win/app/lage.hpp"
#include "win/autostart.hpp"
#include "win/gemeinsam/text.hpp"
#include "win/gemeinsam/umgebung.hpp"
#include "win/mikrofon.hpp"

namespace win::app {

namespace o = kern::oberflaeche;

namespace {

// A "&" in a title would underline the next letter instead of showing itself.
std::wstring menuetext(std::string_view text) {
  // "R&D" becomes "R&&D", which Windows draws as "R&D". Doubling happens after the conversion to
  // wide characters, so the text grows by one character for each ampersand.
  std::wstring aus;
  for (wchar_t c : text::breit(text)) {
    aus.push_back(c);
    if (c == L'&') aus.push_back(L'&');
  }
  return aus;
}

// Works by recursion: a submenu is built completely before it is hung into its parent. Windows
// destroys attached submenus together with their parent, so the caller has only the returned
// handle to release.
HMENU popup(const std::vector<o::Eintrag>& eintraege) {
  HMENU menue = CreatePopupMenu();
  for (const o::Eintrag& e : eintraege) {
    switch (e.art) {
      case o::Eintrag::Art::Trenner:
        AppendMenuW(menue, MF_SEPARATOR, 0, nullptr);
        break;
      case o::Eintrag::Art::Untermenue:
        // With MF_POPUP the id parameter carries the submenu's handle instead of a command number.
        AppendMenuW(menue, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(popup(e.unter)), menuetext(e.text).c_str());
        break;
      case o::Eintrag::Art::Befehl: {
        // A greyed entry stays visible but cannot be chosen; grey and tick are independent and may
        // be combined.
        const UINT flaggen = MF_STRING | (e.grau ? MF_GRAYED : 0) | (e.haken ? MF_CHECKED : 0);
        AppendMenuW(menue, flaggen, e.befehl, menuetext(e.text).c_str());
        // FALSE makes Windows look the item up by command number, not by position, so it has to be
        // appended first.
        if (e.standard) SetMenuDefaultItem(menue, e.befehl, FALSE);
        break;
      }
    }
  }
  return menue;
}

// The local time of day under the PC's time-zone rules for that date, daylight saving included.
o::Uhrzeit ortszeit(std::uint64_t utc_ms) {
  // FILETIME counts steps of 100 ns from 1601, hence 10'000 steps per millisecond plus the
  // distance to 1970. A `utc_ms` of 0 gives exactly that distance.
  const std::uint64_t einheiten = utc_ms * 10'000 + 116'444'736'000'000'000ull;
  FILETIME ft{static_cast<DWORD>(einheiten), static_cast<DWORD>(einheiten >> 32)};
  SYSTEMTIME utc{};
  SYSTEMTIME lokal{};
  // If Windows refuses either conversion, the UTC time of day is used: 5'400'000 ms gives hour 1
  // and minute 90 % 60 = 30.
  if (!FileTimeToSystemTime(&ft, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &lokal))
    return {static_cast<unsigned>(utc_ms / 3'600'000 % 24), static_cast<unsigned>(utc_ms / 60'000 % 60)};
  return {lokal.wHour, lokal.wMinute};
}

}  // namespace

o::Autostartlage autostartlage() {
  switch (autostart::zustand()) {
    case autostart::Zustand::Verwaltet:
      return o::Autostartlage::Verwaltet;
    case autostart::Zustand::An:
      return o::Autostartlage::An;
    case autostart::Zustand::Aus:
      break;
  }
  return o::Autostartlage::Aus;
}

// The two default names are asked for separately because Windows keeps a default device per role,
// and the one for communications may differ from the general one.
o::Mikrofonlage mikrofonlage(const std::string& wahl) {
  o::Mikrofonlage m;
  m.wahl = wahl;
  m.kommunikation = mikrofon::standard_name(eCommunications);
  m.standard = mikrofon::standard_name(eConsole);
  for (auto& g : mikrofon::geraete()) m.geraete.push_back({std::move(g.id), std::move(g.name)});
  return m;
}

namespace {

// Indexes come out of command numbers, so they are checked here: with three entries, index 3 gives
// null. The pointer refers into `liste` and is good only until that list changes.
template <class T>
const T* eintrag(const std::vector<T>& liste, std::size_t i) {
  return i < liste.size() ? &liste[i] : nullptr;
}

}  // namespace

// Collects the present state into `lage`, lets the platform-independent part decide on the entries
// and turns those into a Windows menu. The caller owns the handle.
HMENU App::menue_bauen() {
  o::Menuelage lage;
  lage.status = statuszeile();
  lage.aufnahme = aufnahmelage();
  lage.testumgebung = umgebung(L"TANDOREL_DATEN").has_value();
  lage.stand = warteschlange->stand();
  // Passed by address; the member outlives the local `lage`.
  lage.konten = &konten;
  lage.aufnahmen = ablage->alle();
  lage.termine = termine;
  lage.kalender_status = kalender_status;
  lage.jetzt_ms = kern::zeit::jetzt_ms();
  lage.ortszeit = ortszeit;
  lage.mikrofon = mikrofonlage(einstellungen.mikrofon);
  lage.leiste = einstellungen.leiste;
  lage.termin_fragen = einstellungen.termin_fragen;
  lage.autostart = autostartlage();
  // Kept in the member because `listenbefehl` later resolves its indexes against these very lists.
  // A menu shown without storing its model would make clicks hit the wrong entries.
  menue = o::menue_bauen(lage);
  return popup(menue.eintraege);
}

// Choosing the current microphone again returns early, so nothing is saved and a running recording
// is not disturbed.
void App::mikrofon_waehlen(std::string wahl) {
  if (wahl == einstellungen.mikrofon) return;
  kern::protokoll::schreibe(fmt::format("Mikrofon gewählt: {}", wahl));
  mikrofon::setze_wahl(wahl);
  // The move empties `wahl`, so the log line and `setze_wahl` have to come before it.
  einstellungen.mikrofon = std::move(wahl);
  einstellungen.sichern();
  // A running recording learns of the change through this flag; without a recording the saved
  // setting is enough.
  if (const auto& r = laufend().rekorder) r->mikrofon_wechsel()->store(true);
}

void App::befehl(std::uint32_t nummer) {
  switch (nummer) {
    case o::EINWILLIGUNG:
      einwilligung_zeigen(std::nullopt, std::nullopt);
      break;
    case o::PAUSE:
      pause_umschalten();
      break;
    case o::BEENDEN:
      aufnahme_beenden();
      break;
    case o::ANMELDEN:
      // Refused only while a recording is busy and an account is active. With no active account,
      // signing in is possible even during a recording.
      if (!gesperrt() || !konten.aktives()) anmeldung_zeigen();
      break;
    case o::PROTOKOLL:
      if (auto pfad = kern::protokoll::datei()) oeffnen(kern::utf8::aus_pfad(*pfad));
      break;
    case o::APP_BEENDEN:
      app_beenden();
      break;
    case o::GERAETEWECHSEL:
      if (const auto& r = laufend().rekorder) rekorder::Rekorder::geraetewechsel_nachstellen(r->system_wechsel(), r->mikrofon_wechsel());
      break;
    case o::LEISTE:
      einstellungen.leiste = !einstellungen.leiste;
      einstellungen.sichern();
      // While a recording is being finished its recorder has already been taken out, so
      // `aufnahme_laeuft` is false and the bar stays hidden even if the setting was just switched
      // on.
      if (aufnahme_laeuft() && einstellungen.leiste)
        leiste_zeigen();
      else
        leiste_verbergen();
      break;
    case o::NOTIZ:
      // An open note window is only brought forward; a new one needs a running recording, since
      // notes go into its session.
      if (notiz_fenster)
        SetForegroundWindow(notiz_fenster);
      else if (aufnahme_laeuft() && !abschluss_laeuft)
        notiz_zeigen();
      break;
    case o::TERMIN_FRAGEN:
      einstellungen.termin_fragen = !einstellungen.termin_fragen;
      einstellungen.sichern();
      break;
    case o::AUTOSTART:
      // Logs the outcome itself.
      (void)autostart::umschalten();
      break;
    case o::MIKROFON_KOMMUNIKATION:
      mikrofon_waehlen(std::string(mikrofon::KOMMUNIKATION));
      break;
    case o::MIKROFON_STANDARD:
      mikrofon_waehlen(std::string(mikrofon::STANDARD));
      break;
    case o::PORTAL:
      portal_oeffnen();
      break;
    case o::EINSTELLUNGEN:
      einstellungen_zeigen();
      break;
    default:
      listenbefehl(nummer);
      break;
  }
  // Cases leave with `break`, not `return`, so that tray icon, settings dialog and portal header
  // are brought in line after the command.
  symbol_setzen(false);
  einstellungen_abgleichen();
  portal_kopf();
}

// The number is split into a list and an index into the menu built last. State may have moved on
// while that menu was open, so the cases check again what they depend on.
void App::listenbefehl(std::uint32_t nummer) {
  const auto ziel = o::listeneintrag(nummer);
  if (!ziel) return;
  const std::size_t i = ziel->index;
  switch (ziel->liste) {
    case o::Liste::Aufnahme: {
      const kern::ablage::Aufnahme* a = eintrag(menue.aufnahmen, i);
      if (!a || !a->server_id) return;
      // The recording's own account decides the server. The configured one remains when the
      // recording has no account or that account is no longer in the list.
      std::string server = einstellungen.server;
      for (const kern::konten::Konto& k : konten.konten)
        if (a->konto && k.id == *a->konto) server = k.server;
      oeffnen(kern::schnittstelle::Schnittstelle::neu(server, std::nullopt, netz).notiz_adresse(*a->server_id));
      return;
    }
    case o::Liste::Konto: {
      const std::string* id = eintrag(menue.konten, i);
      if (!id || gesperrt()) return;
      const auto vorher = konten.aktiv;
      // Comparing with `vorher` keeps a click on the account already active from triggering the
      // work of a change.
      if (konten.wechseln(*id) && konten.aktiv != vorher) {
        kern::protokoll::schreibe(fmt::format("Konto gewechselt: {}", *id));
        konto_gewechselt();
      }
      return;
    }
    case o::Liste::Abmelden:
      if (const std::string* id = eintrag(menue.konten, i)) konto_abmelden(*id);
      return;
    case o::Liste::Fortsetzen:
      if (const std::string* id = eintrag(menue.fortsetzen, i); id && !gesperrt()) einwilligung_zeigen(std::nullopt, *id);
      return;
    case o::Liste::Mikrofon:
      if (const std::string* id = eintrag(menue.mikrofone, i)) mikrofon_waehlen(*id);
      return;
    case o::Liste::Termin: {
      const std::string* id = eintrag(menue.termine, i);
      if (!id || gesperrt()) return;
      // The calendar may have been fetched again since the menu was built; a meeting that has gone
      // from the list opens no dialog.
      const auto it = std::find_if(termine.begin(), termine.end(), [&](const auto& t) { return t.id == *id; });
      if (it == termine.end()) return;
      gefragte_termine.insert(*id);
      einwilligung_zeigen(*id, std::nullopt);
      return;
    }
  }
}

}  // namespace win::app
