// Windows that are not built yet: their entry points keep the shell whole meanwhile.

#include "win/app/app.hpp"

namespace win::app {

void App::formular_befehl(HWND, WORD, WORD) {}
void App::anmeldung_zeigen() {}
void App::konto_gewechselt() { einstellungen_neu(); }
void App::konto_abmelden(const std::string&) {}
void App::einwilligung_zeigen(std::optional<std::string>, std::optional<std::string>) {}
void App::notiz_zeigen() {}
void App::einstellungen_zeigen() {}
void App::einstellungen_neu() {}
void App::einstellungen_abgleichen() {}
bool App::portal_offen() const { return false; }
bool App::portal_verfuegbar() const { return false; }
void App::portal_oeffnen() {}
void App::portal_oeffnen_beim_start() {}
void App::portal_laden(std::string_view, bool) {}
void App::portal_zeigen(const std::string&) {}
void App::portal_kopf() {}

}  // namespace win::app
