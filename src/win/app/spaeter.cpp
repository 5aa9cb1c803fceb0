// The continuation of a finished recording is not built yet: its entry point keeps the consent
// dialog whole meanwhile.

#include "win/app/app.hpp"

namespace win::app {

void App::fortsetzen_anfragen(HWND, const std::string&) {}

}  // namespace win::app
