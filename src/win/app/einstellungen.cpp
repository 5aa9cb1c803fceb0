// The settings dialog: every change takes effect at once, and the dialog is rebuilt in place when
// its content depends on what changed.

#include <windows.h>
#include <shellapi.h>

#include <fmt/format.h>

#include "kern/oberflaeche/auswahl.hpp"
#include "kern/oberflaeche/formulare.hpp"
#include "kern/oberflaeche/menue.hpp"
#include "kern/protokoll.hpp"
#include "kern/texte.hpp"
#include "win/app/app.hpp"
#include "win/app/lage.hpp"
#include "win/autostart.hpp"
#include "win/fenster/fenster.hpp"
#include "win/gemeinsam/text.hpp"

namespace win::app {

namespace o = kern::oberflaeche;
namespace id = fenster::id;

namespace {

// Fills the settings dialog from the current state and turns its control notifications into
// actions. einstellungen_zeigen keeps account ids and microphone values in the same order as the
// rows on screen, so that einstellungen_befehl can turn a selected row back into an id or value.
// After a language change or a refused account switch, einstellungen_neu closes and reopens the
// dialog; einstellungen_abgleichen only adjusts the controls of an open one. Both do nothing while
// einstellungen_fenster is null.
template <class T>
std::optional<std::size_t> position(const std::vector<T>& liste, const T& wert) {
  for (std::size_t i = 0; i < liste.size(); ++i)
    if (liste[i] == wert) return i;
  return std::nullopt;
}

// A missing control and an empty selection both give nullopt. CB_GETCURSEL answers -1 for no
// selection, which has to be caught before the cast, or it would become a huge index.
std::optional<std::size_t> gewaehlt(HWND f, int steuer_id) {
  HWND s = GetDlgItem(f, steuer_id);
  if (!s) return std::nullopt;
  const LRESULT i = SendMessageW(s, CB_GETCURSEL, 0, 0);
  if (i < 0) return std::nullopt;
  return static_cast<std::size_t>(i);
}

// Without an index the selection is cleared, which is what -1 means to CB_SETCURSEL. Setting it
// this way sends no CBN_SELCHANGE, so einstellungen_befehl is not triggered.
void auswahl_setzen(HWND f, int steuer_id, std::optional<std::size_t> i) {
  if (HWND s = GetDlgItem(f, steuer_id))
    SendMessageW(s, CB_SETCURSEL, i ? static_cast<WPARAM>(*i) : static_cast<WPARAM>(-1), 0);
}

}  // namespace

void App::einstellungen_zeigen() {
  if (einstellungen_fenster) {
    if (IsIconic(einstellungen_fenster)) ShowWindow(einstellungen_fenster, SW_RESTORE);
    SetForegroundWindow(einstellungen_fenster);
    return;
  }
  o::EinstellungenAnzeige a;
  const auto stand = warteschlange->stand();
  // The list outlives the dialog, so it starts empty: with two ids left from the last opening, row
  // 0 would match index 2.
  formular_konten.clear();
  for (const kern::konten::Konto& k : konten.konten) {
    a.konten.push_back(o::konto_text(k, stand));
    formular_konten.push_back(k.id);
  }
  if (konten.aktiv) a.konto_auswahl = position(formular_konten, *konten.aktiv);

  formular_mikrofone.clear();
  for (auto& w : o::mikrofon_wahlen(mikrofonlage(einstellungen.mikrofon))) {
    a.mikrofone.push_back(std::move(w.text));
    formular_mikrofone.push_back(std::move(w.wert));
  }
  a.mikrofon_auswahl = position(formular_mikrofone, einstellungen.mikrofon);
  a.gesperrt = gesperrt();
  a.autostart = autostartlage();
  a.leiste = einstellungen.leiste;
  a.termin_fragen = einstellungen.termin_fragen;
  a.sprache = o::sprachposition(einstellungen.sprache);
  einstellungen_fenster = fenster::einstellungen(fenster::aktuell(schriften), a);
}

void App::einstellungen_neu() {
  if (!einstellungen_fenster) return;
  RECT alt{};
  // The place is read before form_zu destroys the window. form_zu also clears
  // einstellungen_fenster; without that, einstellungen_zeigen would only bring the old window to
  // the front.
  const bool ort = GetWindowRect(einstellungen_fenster, &alt);
  form_zu(einstellungen_fenster);
  einstellungen_zeigen();
  if (ort && einstellungen_fenster)
    SetWindowPos(einstellungen_fenster, nullptr, alt.left, alt.top, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
}

void App::einstellungen_abgleichen() {
  HWND f = einstellungen_fenster;
  if (!f) return;
  fenster::haken_setzen(f, id::EINSTELLUNGEN_AUTOSTART, autostart::zustand() != autostart::Zustand::Aus);
  fenster::haken_setzen(f, id::EINSTELLUNGEN_LEISTE, einstellungen.leiste);
  fenster::haken_setzen(f, id::EINSTELLUNGEN_TERMIN, einstellungen.termin_fragen);
  // The rows stay as they were when the dialog was built; a microphone that is not among them
  // leaves the list without a selection.
  auswahl_setzen(f, id::EINSTELLUNGEN_MIKROFON, position(formular_mikrofone, einstellungen.mikrofon));
  fenster::aktiv_setzen(f, id::EINSTELLUNGEN_KONTO, !gesperrt());
  fenster::aktiv_setzen(f, id::EINSTELLUNGEN_ABMELDEN, !gesperrt());
}

void App::einstellungen_befehl(HWND f, WORD steuer, WORD code) {
  constexpr WORD AUSWAHL_GEAENDERT = CBN_SELCHANGE;
  const bool liste =
      steuer == id::EINSTELLUNGEN_KONTO || steuer == id::EINSTELLUNGEN_MIKROFON || steuer == id::EINSTELLUNGEN_SPRACHE;
  // Lists count only on CBN_SELCHANGE (1), other controls only on BN_CLICKED (0). A list being
  // opened sends CBN_DROPDOWN (7) and is dropped here.
  if (liste ? code != AUSWAHL_GEAENDERT : code != BN_CLICKED) return;
  switch (steuer) {
    case id::EINSTELLUNGEN_KONTO: {
      const auto i = gewaehlt(f, steuer);
      if (i && *i < formular_konten.size() && !gesperrt() && konten.aktiv != formular_konten[*i]) {
        const std::string konto = formular_konten[*i];
        if (konten.wechseln(konto) && konten.aktiv == konto) {
          kern::protokoll::schreibe(fmt::format("Konto gewechselt: {}", konto));
          konto_gewechselt();
          return;
        }
      }
      // Reached when the switch is refused, locked or pointless: the rebuilt dialog selects the
      // account that is really active instead of the row just picked.
      einstellungen_neu();
      return;
    }
    case id::EINSTELLUNGEN_HINZUFUEGEN:
      befehl(o::ANMELDEN);
      return;
    case id::EINSTELLUNGEN_ABMELDEN:
      if (konten.aktiv) konto_abmelden(*konten.aktiv);
      return;
    case id::EINSTELLUNGEN_AUTOSTART:
      // The command carries no target value, so it is sent only when the tick differs from the
      // current state.
      if (fenster::haken_an(f, steuer) != autostart::benutzer_an()) befehl(o::AUTOSTART);
      return;
    case id::EINSTELLUNGEN_LEISTE:
      if (fenster::haken_an(f, steuer) != einstellungen.leiste) befehl(o::LEISTE);
      return;
    case id::EINSTELLUNGEN_TERMIN:
      if (fenster::haken_an(f, steuer) != einstellungen.termin_fragen) befehl(o::TERMIN_FRAGEN);
      return;
    case id::EINSTELLUNGEN_MIKROFON:
      if (const auto i = gewaehlt(f, steuer); i && *i < formular_mikrofone.size())
        mikrofon_waehlen(formular_mikrofone[*i]);
      return;
    case id::EINSTELLUNGEN_SPRACHE: {
      const std::string wert(o::sprachwert(gewaehlt(f, steuer)));
      if (wert == einstellungen.sprache) return;
      einstellungen.sprache = wert;
      einstellungen.sichern();
      // The mask keeps the primary language of the Windows id: 0x0407 and 0x0C07 both become
      // 0x007. This has to come before the rebuild, or the new dialog would still get the old
      // texts.
      const auto sprache = kern::texte::sprache_waehlen_mit(wert, GetUserDefaultUILanguage() & 0x3FF);
      kern::protokoll::schreibe(
          fmt::format("Sprache der Oberfläche: {} (Einstellung {})", kern::texte::name(sprache), wert));
      einstellungen_neu();
      symbol_setzen(false);
      portal_kopf();
      return;
    }
    case id::EINSTELLUNGEN_HILFE:
    case id::EINSTELLUNGEN_DATENSCHUTZ:
    case id::EINSTELLUNGEN_IMPRESSUM:
      ShellExecuteW(nullptr, L"open", text::breit(o::seite(steuer, kern::texte::aktuelle_sprache())).c_str(), nullptr,
                    nullptr, SW_SHOWNORMAL);
      return;
    case id::EINSTELLUNGEN_PROTOKOLL:
      befehl(o::PROTOKOLL);
      return;
    case id::EINSTELLUNGEN_SCHLIESSEN:
      form_zu(f);
      return;
    default:
      return;
  }
}

}  // namespace win::app
