// The floating bar from the shell's side: shown for the running recording in the apps' look, at
// the position the user last dragged it to.

#include "win/app/app.hpp"
#include "win/leiste/leiste.hpp"
#include "win/thema.hpp"

namespace win::app {

void App::leiste_zeigen() {
  const auto& r = laufend().rekorder;
  if (!r) return;
  // A bar that cannot be created is logged there; the recording goes on without it.
  leiste::zeigen(haupt_fenster, r->sitzung(), einstellungen.leiste_ort, thema::apps_hell());
}

void App::leiste_verbergen() { leiste::verbergen(); }

}  // namespace win::app
