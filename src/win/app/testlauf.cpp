#include "win/app/testlauf.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "kern/oberflaeche/start.hpp"
#include "kern/protokoll.hpp"

namespace win::app {
namespace {

constexpr int WARTESCHRITTE = 240;
constexpr std::chrono::milliseconds WARTESCHRITT{500};

// Any number of seconds, without overflowing a duration type.
void schlafen(std::uint64_t sekunden) {
  constexpr std::uint64_t TAG = 86'400;
  while (sekunden > 0) {
    const std::uint64_t stueck = std::min(sekunden, TAG);
    std::this_thread::sleep_for(std::chrono::seconds(stueck));
    sekunden -= stueck;
  }
}

void posten(UINT meldung) {
  if (HWND haupt = HAUPT.load()) PostMessageW(haupt, meldung, 0, 0);
}

}  // namespace

void testlauf_starten(App& app, std::uint64_t sekunden) {
  if (auto r = app.aufnahme_starten("Testlauf Windows"); !r) kern::protokoll::schreibe(fmt::format("Testlauf: {}", r.error()));
  std::thread([sekunden, ablage = app.ablage, schlange = app.warteschlange] {
    schlafen(sekunden / 2);
    posten(MELDUNG_TEST_WECHSEL);
    schlafen(sekunden - sekunden / 2);
    posten(MELDUNG_TEST_STOPP);
    for (int i = 0; i < WARTESCHRITTE; ++i) {
      std::this_thread::sleep_for(WARTESCHRITT);
      if (kern::oberflaeche::testlauf_fertig(ablage->alle())) break;
    }
    kern::protokoll::schreibe(fmt::format("Testlauf fertig: {}", schlange->stand().text()));
    posten(MELDUNG_TEST_ENDE);
  }).detach();
}

}  // namespace win::app
