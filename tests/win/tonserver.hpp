#pragma once
// Tests that need audio devices run beside a private PulseAudio server started by
// werkzeug/mit-tonserver.sh, which sets TANDOREL_TONSERVER (the server's runtime folder) once the
// server answers.
//
// Wine picks its audio driver at the process's first use of the device API and keeps it: the
// server must therefore run before the test binary starts, not be started by a test.

#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "win/gemeinsam/text.hpp"

namespace test {

// Why the device tests cannot run, or none when a sound server is there.
inline std::optional<std::string> ohne_tonserver() {
  if (GetEnvironmentVariableW(L"TANDOREL_TONSERVER", nullptr, 0) == 0)
    return "kein Tonserver erreichbar (TANDOREL_TONSERVER fehlt; werkzeug/mit-tonserver.sh startet einen)";
  return std::nullopt;
}

// The server's runtime folder as a host path; empty without a server.
inline std::string tonserver_ordner() {
  wchar_t puffer[MAX_PATH];
  const DWORD n = GetEnvironmentVariableW(L"TANDOREL_TONSERVER", puffer, MAX_PATH);
  return n > 0 && n < MAX_PATH ? win::text::schmal(std::wstring(puffer, n)) : std::string();
}

// A host path as Wine sees it, on its drive Z: for the host's root.
inline std::wstring unter_wine(const std::string& host_pfad) {
  std::wstring pfad = L"Z:" + win::text::breit(host_pfad);
  for (wchar_t& z : pfad)
    if (z == L'/') z = L'\\';
  return pfad;
}

struct Hostergebnis {
  int code = -1;
  std::string ausgabe;
};

// A shell command on the host, beside the sound server (pactl, say), run by mit-tonserver.sh's
// runner: the test hands it over as a file and waits for the file with its exit code. Starting
// host programs from the test itself would not do: Wine neither waits for them nor reports their
// exit code, and while audio streams run their start can take the test binary's standard output
// with it. None when the command did not end in time.
inline std::optional<Hostergebnis> host(const std::string& befehl,
                                        std::chrono::milliseconds frist = std::chrono::seconds(10)) {
  static std::atomic<int> zaehler{0};
  const std::string ordner = tonserver_ordner();
  if (ordner.empty()) return std::nullopt;
  const std::filesystem::path basis =
      unter_wine(ordner + "/auftraege/" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++zaehler));
  auto mit = [&](const char* endung) { return std::filesystem::path(basis).concat(endung); };
  {
    std::ofstream datei(mit(".befehl.tmp"), std::ios::binary);
    datei << befehl << "\n";
    if (!datei) return std::nullopt;
  }
  // Renamed whole, so the runner never reads half a command.
  std::error_code fehler;
  std::filesystem::rename(mit(".befehl.tmp"), mit(".befehl"), fehler);
  if (fehler) return std::nullopt;
  const auto ende = std::chrono::steady_clock::now() + frist;
  while (!std::filesystem::exists(mit(".rc"), fehler)) {
    if (std::chrono::steady_clock::now() > ende) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Hostergebnis ergebnis;
  std::ifstream(mit(".rc")) >> ergebnis.code;
  std::ostringstream aus;
  aus << std::ifstream(mit(".aus"), std::ios::binary).rdbuf();
  ergebnis.ausgabe = aus.str();
  return ergebnis;
}

// pactl on the test's server; true when it ended with code 0.
inline bool pactl(const std::string& argumente) {
  const auto e = host("pactl " + argumente);
  return e && e->code == 0;
}

// A 1 kHz tone played into the null sink for as long as this lives.
class Sinuston {
 public:
  Sinuston() {
    const auto e = host("pactl load-module module-sine sink=lautsprecher frequency=1000");
    if (e && e->code == 0) modul_ = e->ausgabe.substr(0, e->ausgabe.find_first_of("\r\n"));
  }
  ~Sinuston() {
    if (!modul_.empty()) pactl("unload-module " + modul_);
  }
  Sinuston(const Sinuston&) = delete;
  Sinuston& operator=(const Sinuston&) = delete;
  explicit operator bool() const { return !modul_.empty(); }

 private:
  std::string modul_;  // the index pactl gave
};

}  // namespace test
