/*
 * Runs an unattended recording and turns its outcome into an exit code. testlauf_starten begins
 * the recording and, without an active account, the sign-in; a detached thread then does the
 * timing and waiting. That thread asks for the device change, the stop and the end by posting
 * messages to the main window instead of calling the `App`. It shares the sign-in's phase through
 * a lock and leaves its verdict in an atomic.
 */
#include "win/app/testlauf.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "kern/oberflaeche/start.hpp"
#include "kern/protokoll.hpp"

namespace win::app {
namespace {

// 240 steps of 500 ms: the wait gives up after about 120 s.
constexpr int WARTESCHRITTE = 240;
constexpr std::chrono::milliseconds WARTESCHRITT{500};

// 2 when the test run ended without its recording at the service.
std::atomic<int> ERGEBNIS{0};

// Any number of seconds, without overflowing a duration type.
void schlafen(std::uint64_t sekunden) {
  // Sleeps a day at a time: 100,000 s become 86,400 s and then 13,600 s.
  constexpr std::uint64_t TAG = 86'400;
  while (sekunden > 0) {
    const std::uint64_t stueck = std::min(sekunden, TAG);
    std::this_thread::sleep_for(std::chrono::seconds(stueck));
    sekunden -= stueck;
  }
}

// Without a main window the message is dropped.
void posten(UINT meldung) {
  if (HWND haupt = HAUPT.load()) PostMessageW(haupt, meldung, 0, 0);
}

// Until every recording is at the service, or it plainly cannot get there.
bool warten(const kern::ablage::Ablage& ablage, const kern::warteschlange::Warteschlange& schlange,
            Testlaufanmeldung& anmeldung) {
  for (int i = 0; i < WARTESCHRITTE; ++i) {
    std::this_thread::sleep_for(WARTESCHRITT);
    kern::oberflaeche::Anmeldephase phase;
    std::string fehler;
    {
      // Phase and error text are copied together so that they match; the lock is gone before the
      // store and the queue are asked.
      std::lock_guard lock(anmeldung.sperre);
      phase = anmeldung.phase;
      fehler = anmeldung.fehler;
    }
    const auto aufnahmen = ablage.alle();
    if (kern::oberflaeche::testlauf_fertig(aufnahmen)) return true;
    if (auto grund = kern::oberflaeche::testlauf_vergeblich(aufnahmen, schlange.stand(), phase, fehler)) {
      kern::protokoll::schreibe(fmt::format("Testlauf vergeblich: {}", *grund));
      return false;
    }
  }
  kern::protokoll::schreibe(
      fmt::format("Testlauf vergeblich: nach {} s nicht übertragen", WARTESCHRITTE * WARTESCHRITT.count() / 1000));
  return false;
}

}  // namespace

void testlauf_starten(App& app, std::uint64_t sekunden) {
  app.testlauf = std::make_shared<Testlaufanmeldung>();
  // The recording needs no account to start: one signed in meanwhile is given it.
  if (auto r = app.aufnahme_starten("Testlauf Windows"); !r) kern::protokoll::schreibe(fmt::format("Testlauf: {}", r.error()));
  if (!app.konten.aktives()) {
    kern::protokoll::schreibe(fmt::format("Testlauf: kein Konto, Anmeldung bei {}", app.einstellungen.server));
    // Set before the sign-in starts, so that this line cannot overwrite a later phase.
    app.testlauf->phase = kern::oberflaeche::Anmeldephase::Laeuft;
    app.anmeldung_starten(app.einstellungen.server);
  }
  std::thread([sekunden, ablage = app.ablage, schlange = app.warteschlange, anmeldung = app.testlauf] {
    schlafen(sekunden / 2);
    posten(MELDUNG_TEST_WECHSEL);
    // The second half takes the remainder: 7 s are split into 3 and 4.
    schlafen(sekunden - sekunden / 2);
    posten(MELDUNG_TEST_STOPP);
    // Stored before the end message is posted, so the exit code is in place when that message is
    // handled.
    if (!warten(*ablage, *schlange, *anmeldung)) ERGEBNIS.store(2);
    kern::protokoll::schreibe(fmt::format("Testlauf fertig: {}", schlange->stand().text()));
    posten(MELDUNG_TEST_ENDE);
  }).detach();
}

int testlauf_ergebnis() { return ERGEBNIS.load(); }

}  // namespace win::app
