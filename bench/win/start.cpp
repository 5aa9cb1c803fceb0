// Start-up benchmark: from process start until the tray icon is there (the UI thread answers its
// first message right after adding it), with 30 recordings and 2 accounts in the data folder, as
// a ratio to a minimal tray program started the same way in the same run. Runs under Wine.

#include <windows.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kern/ablage/ablage.hpp"
#include "kern/ablage/datei.hpp"
#include "kern/anmeldung/tokenablage.hpp"
#include "kern/einstellungen.hpp"
#include "kern/konten/konten.hpp"
#include "tests/win/tonserver.hpp"
#include "win/anmeldedaten.hpp"
#include "win/dpapi.hpp"

namespace {

using Uhr = std::chrono::steady_clock;
// Odd, so that with no failed start the median is a measured value with three on either side.
constexpr int RUNDEN = 7;

// A program to start, and the class and title of the window whose answer ends the measurement.
struct Ziel {
  std::wstring programm;
  std::wstring argumente;
  const wchar_t* klasse;
  const wchar_t* titel;
};

// Goes through every top-level window of that class and title, hidden ones included, and takes the
// one owned by `prozess`. Without the process check, another running instance could answer in its
// place.
HWND fenster_von(const wchar_t* klasse, const wchar_t* titel, DWORD prozess) {
  for (HWND f = FindWindowExW(nullptr, nullptr, klasse, titel); f; f = FindWindowExW(nullptr, f, klasse, titel)) {
    DWORD p = 0;
    GetWindowThreadProcessId(f, &p);
    if (p == prozess) return f;
  }
  return nullptr;
}

// Milliseconds until the program's UI thread answers, or none when it did not within 60 s.
std::optional<double> einmal(const Ziel& z) {
  // CreateProcessW may write into the command line, so it needs a mutable string. The quotes keep
  // a path with spaces in one piece.
  std::wstring zeile = L"\"" + z.programm + L"\" " + z.argumente;
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  const auto beginn = Uhr::now();
  if (!CreateProcessW(z.programm.c_str(), zeile.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return std::nullopt;
  CloseHandle(pi.hThread);
  std::optional<double> ms;
  HWND f = nullptr;
  while (Uhr::now() - beginn < std::chrono::seconds(60)) {
    if ((f = fenster_von(z.klasse, z.titel, pi.dwProcessId))) break;
    // Does two jobs: it paces the search at about 1 ms per round and ends it early when the
    // process has already exited.
    if (WaitForSingleObject(pi.hProcess, 1) == WAIT_OBJECT_0) break;
  }
  DWORD_PTR egal = 0;
  // WM_NULL has no effect, but the call returns only once the window's thread handles messages.
  // The clock therefore covers the work that thread does between creating the window and its
  // message loop, adding the icon included.
  if (f && SendMessageTimeoutW(f, WM_NULL, 0, 0, SMTO_NORMAL, 60'000, &egal))
    ms = std::chrono::duration<double, std::milli>(Uhr::now() - beginn).count();
  // Asks for an orderly exit, in which the minimal program removes its icon. A process still there
  // after 30 s is terminated, so it cannot run on into the next round.
  if (f) PostMessageW(f, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(pi.hProcess, 30'000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hProcess);
  return ms;
}

// Takes a copy because it sorts, and needs at least one value. Seven values give index 3, the
// middle; six also give index 3, the upper of the two middle ones.
double median(std::vector<double> werte) {
  std::sort(werte.begin(), werte.end());
  return werte[werte.size() / 2];
}

// 30 reported recordings with two chunk files each, two accounts with their tokens, and a
// service address nobody answers at.
void datenordner_fuellen(const std::filesystem::path& ordner) {
  auto ablage = kern::ablage::Ablage::oeffnen(ordner, std::make_shared<win::dpapi::DpapiTresor>());
  if (!ablage) return;
  for (int i = 0; i < 30; ++i) {
    kern::ablage::Aufnahme a;
    // Fixed width keeps the ids distinct and alike in form: i = 3 gives
    // "1a2b3c03-0000001234567893".
    a.id = fmt::format("1a2b3c{:02}-{:016x}", i, 0x1234567890ull + static_cast<unsigned>(i));
    a.titel = fmt::format("Besprechung {}", i);
    a.beginn_ms = 1'760'000'000'000ull + static_cast<std::uint64_t>(i) * 3'600'000;
    a.spuren = {"system", "mic"};
    a.stuecke = {{"system", 40}, {"mic", 40}};
    a.lokal_fertig = true;
    // Recordings 28 and 29, the two newest by start time, stay finished but unreported.
    a.fertig_gemeldet = i < 28;
    a.server_id = fmt::format("srv-{}", i);
    a.konto = i % 2 ? "127.0.0.1_9_nutzer-1" : "127.0.0.1_9_nutzer-2";
    (*ablage)->hinzufuegen(a);
    // Chunk numbers start at 0, so 39 is the last of the 40 counted above. It is the only one of
    // each track with a file.
    for (const char* spur : {"system", "mic"})
      if (auto pfad = (*ablage)->stueck_pfad(a.id, {39, spur})) {
        const std::vector<std::uint8_t> bytes(200'000, 0x5A);
        (void)kern::ablage::atomar_schreiben(*pfad, bytes);
      }
  }
  kern::einstellungen::Einstellungen e;
  e.datei = ordner / kern::einstellungen::DATEINAME;
  e.server = "http://127.0.0.1:9";
  e.sichern();
  kern::konten::Konten k;
  k.datei = ordner / kern::konten::DATEINAME;
  win::anmeldedaten::Anmeldespeicher tokens;
  for (const char* nutzer : {"nutzer-1", "nutzer-2"}) {
    kern::konten::Konto konto;
    konto.server = e.server;
    konto.nutzer_id = nutzer;
    konto.id = kern::konten::konto_id(konto.server, nutzer);
    konto.name = nutzer;
    (void)tokens.schreibe(kern::anmeldung::konto_name(konto.id), fmt::format("token-{}", nutzer));
    k.konten.push_back(konto);
  }
  // Needs the loop above to have run: `front` on an empty list is undefined.
  k.aktiv = k.konten.front().id;
  k.sichern();
}

}  // namespace

int main() {
  const std::filesystem::path ordner =
      std::filesystem::temp_directory_path() / fmt::format("tandorel-startmessung-{}", GetCurrentProcessId());
  std::filesystem::create_directories(ordner);
  // Both variables are set before any start because `einmal` passes no environment block, so the
  // children inherit this process's. The process id in the values keeps simultaneous runs apart.
  SetEnvironmentVariableW(L"TANDOREL_DATEN", ordner.wstring().c_str());
  SetEnvironmentVariableW(L"TANDOREL_ANMELDEDATEN", (L"TandorelStartmessung-" + std::to_wstring(GetCurrentProcessId())).c_str());
  datenordner_fuellen(ordner);

  // Class and title must match what each program gives its window, or `einmal` finds none and
  // returns no time.
  const Ziel tandorel{test::unter_wine(TANDOREL_EXE), L"--autostart", L"TandorelHaupt", L"Tandorel"};
  const Ziel minimal{test::unter_wine(MINIMAL_EXE), L"", L"TandorelMinimal", L"Minimal"};
  // A first start of each warms Wine's caches; it is not counted.
  (void)einmal(minimal);
  (void)einmal(tandorel);
  std::vector<double> t, m;
  // The programs take turns, so a slow drift in the machine's load falls on both. A failed start
  // just leaves that list one value shorter.
  for (int i = 0; i < RUNDEN; ++i) {
    if (auto ms = einmal(minimal)) m.push_back(*ms);
    if (auto ms = einmal(tandorel)) t.push_back(*ms);
  }
  std::error_code egal;
  // With the error code a file that cannot be deleted does not throw, and the result is still
  // printed.
  std::filesystem::remove_all(ordner, egal);
  // Also guards `median`, which would index into an empty list.
  if (t.empty() || m.empty()) {
    std::printf("Start-up to the tray icon: no measurement (a program did not start)\n");
    return 1;
  }
  const double a = median(t), b = median(m);
  std::printf("Start-up to the tray icon (30 recordings, 2 accounts): Tandorel %.0f ms, minimal tray program %.0f ms, "
              "ratio %.2f (goal: at most 2)\n",
              a, b, a / b);
  return 0;
}
