#pragma once
// The steps of the process's life, apart so that tests can start the shell in their own process
// without its message loop and end it again.

#include <windows.h>

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "kern/oberflaeche/start.hpp"
#include "win/app/app.hpp"
#include "win/gemeinsam/griff.hpp"

namespace win::app {

// What start-up holds beyond the `App` until shutdown.
struct Lauf {
  Kerngriff instanz;
};

// The program's arguments after its path, as UTF-8.
std::vector<std::string> argumente();

// Everything up to the filled `App` slot with the tray icon and the timer. The exit code when the
// process ends here: 0 for a second instance that stepped aside, 1 for a start-up failure.
std::expected<Lauf, int> hochfahren(const kern::oberflaeche::Befehlszeile& zeile, const FabrikBauer& fabrik);

// The test run or the first window the user sees.
void loslegen(const kern::oberflaeche::Befehlszeile& zeile);

// One message of the loop: the dialogs' keys, the test run's commands, else dispatched.
void verarbeiten(MSG& m);
// Until WM_QUIT.
void nachrichtenschleife();

// After the main window is gone: the queue told to stop, Media Foundation ended, the `App` dropped.
void herunterfahren(Lauf& lauf);

}  // namespace win::app
