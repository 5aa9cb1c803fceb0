#pragma once
// Tests that need audio devices run beside a private PulseAudio server started by
// werkzeug/mit-tonserver.sh, which sets TANDOREL_TONSERVER once the server answers.
//
// Wine picks its audio driver at the process's first use of the device API and keeps it: the
// server must therefore run before the test binary starts, not be started by a test.

#include <windows.h>

#include <optional>
#include <string>

namespace test {

// Why the device tests cannot run, or none when a sound server is there.
inline std::optional<std::string> ohne_tonserver() {
  if (GetEnvironmentVariableW(L"TANDOREL_TONSERVER", nullptr, 0) == 0)
    return "kein Tonserver erreichbar (TANDOREL_TONSERVER fehlt; werkzeug/mit-tonserver.sh startet einen)";
  return std::nullopt;
}

}  // namespace test
