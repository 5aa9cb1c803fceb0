// The portal window of the shell: not built yet; recording works without it.

#include "win/app/app.hpp"

namespace win::app {

bool App::portal_offen() const { return false; }
bool App::portal_verfuegbar() const { return false; }
void App::portal_oeffnen() {}
void App::portal_oeffnen_beim_start() {}
void App::portal_laden(std::string_view, bool) {}
void App::portal_zeigen(const std::string&) {}
void App::portal_kopf() {}
void App::portal_konto_folgen() {}

}  // namespace win::app
