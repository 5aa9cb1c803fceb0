// The calendar of the active account: fetching it, and the offer to record a meeting at its start.

#include <fmt/format.h>


#include "kern/oberflaeche/termin.hpp"
#include "kern/protokoll.hpp"
#include "kern/texte.hpp"
#include "kern/utf8.hpp"
#include "kern/zeit.hpp"
#include "win/app/app.hpp"
#include "win/gemeinsam/faeden.hpp"

namespace win::app {
namespace {

// Unforced fetches keep five minutes apart: 300'000 ms is 5 times 60'000 ms.
constexpr std::uint64_t KALENDER_ABSTAND_MS = 300'000;

}  // namespace

void App::termine_holen(bool erzwingen) {
  const std::uint64_t jetzt = kern::zeit::jetzt_ms();
  // The comparison keeps the unsigned difference from wrapping when the clock was set back: last
  // fetch at 900'000 and now 800'000 gives 0, so an unforced call waits.
  const std::uint64_t seit = jetzt > letzter_kalenderabruf ? jetzt - letzter_kalenderabruf : 0;
  if (!erzwingen && seit < KALENDER_ABSTAND_MS) return;
  const kern::konten::Konto* aktiv = konten.aktives();
  if (!aktiv) return;
  // Without a token the next tick tries again.
  auto token = tokens->lies(kern::anmeldung::konto_name(aktiv->id));
  if (!token) return;
  // Set before the thread starts, so ticks during a slow request do not start a second one; a
  // failed fetch waits the full interval too.
  letzter_kalenderabruf = jetzt;
  auto faden = faeden::starten(
      L"kalender",
      [konto = aktiv->id, zugang = kern::schnittstelle::Schnittstelle::neu(aktiv->server, std::move(token), netz)] {
        // The result travels as a message with the account's id, and the UI thread drops it if
        // another account is active by then.
        senden(nachricht::Termine{konto, kern::schnittstelle::termine_holen(zugang)});
      },
      [konto = aktiv->id](std::string fehler) {
        senden(nachricht::Termine{konto, std::unexpected(kern::schnittstelle::Fehler::netz(std::move(fehler)))});
      });
  if (!faden) kern::protokoll::schreibe(fmt::format("Termine: Faden nicht gestartet: {}", faden.error()));
}

void App::terminbeginn_pruefen() {
  const kern::oberflaeche::Beginnlage lage{einstellungen.termin_fragen, gesperrt(), einwilligung_fenster != nullptr};
  const auto* termin = kern::oberflaeche::termin_zum_beginn(termine, kern::zeit::jetzt_ms(), gefragte_termine, lage);
  if (!termin) return;
  // The next check gets this set, so the meeting is entered before its balloon appears.
  gefragte_termine.insert(termin->id);
  kern::protokoll::schreibe(fmt::format("Termin beginnt: {}", kern::utf8::anfang(termin->titel, 24)));
  hinweis(kern::texte::t(kern::texte::T::TerminBeginnt), kern::oberflaeche::beginn_text(*termin));
  hinweis_termin = termin->id;
}

}  // namespace win::app
