// Windows that are not built yet: their entry points keep the shell whole meanwhile.

#include "win/app/app.hpp"

namespace win::app {

void App::formular_befehl(HWND, WORD, WORD) {}
void App::anmeldung_zeigen() {}
void App::konto_abmelden(const std::string&) {}
void App::einwilligung_zeigen(std::optional<std::string>, std::optional<std::string>) {}
void App::notiz_zeigen() {}
void App::einstellungen_zeigen() {}
void App::einstellungen_neu() {}
void App::einstellungen_abgleichen() {}

}  // namespace win::app
