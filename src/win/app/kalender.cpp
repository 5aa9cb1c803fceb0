// The calendar of the active account: fetching it, and the offer to record a meeting at its start.

#include <fmt/format.h>

#include "kern/oberflaeche/termin.hpp"
#include "kern/protokoll.hpp"
#include "kern/texte.hpp"
#include "kern/utf8.hpp"
#include "kern/zeit.hpp"
#include "win/app/app.hpp"

namespace win::app {

void App::termine_holen(bool) {}

void App::terminbeginn_pruefen() {
  const kern::oberflaeche::Beginnlage lage{einstellungen.termin_fragen, gesperrt(), einwilligung_fenster != nullptr};
  const auto* termin = kern::oberflaeche::termin_zum_beginn(termine, kern::zeit::jetzt_ms(), gefragte_termine, lage);
  if (!termin) return;
  gefragte_termine.insert(termin->id);
  kern::protokoll::schreibe(fmt::format("Termin beginnt: {}", kern::utf8::anfang(termin->titel, 24)));
  hinweis(kern::texte::t(kern::texte::T::TerminBeginnt), kern::oberflaeche::beginn_text(*termin));
  hinweis_termin = termin->id;
}

}  // namespace win::app
