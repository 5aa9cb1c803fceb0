#pragma once
// The shell started inside the test process: its own data folder, credential prefix and German
// texts, the stand-in encoder, and the test thread as its UI thread. The messages are pumped by the
// test; at the end the main window goes and the shell shuts down as after WM_QUIT.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kern/oberflaeche/start.hpp"
#include "kern/protokoll.hpp"
#include "kern/texte.hpp"
#include "tests/gemeinsam/attrappen.hpp"
#include "tests/gemeinsam/temp_ordner.hpp"
#include "tests/win/protokoll.hpp"
#include "tests/win/umgebung.hpp"
#include "win/app/app.hpp"
#include "win/app/start.hpp"
#include "win/gemeinsam/text.hpp"

namespace test {

// Handles what has arrived, then waits a little; true as soon as `bedingung` holds.
template <class F>
bool pumpen_bis(F&& bedingung, std::chrono::milliseconds frist = std::chrono::seconds(20)) {
  const auto ende = std::chrono::steady_clock::now() + frist;
  for (;;) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) return bedingung();
      win::app::verarbeiten(m);
    }
    if (bedingung()) return true;
    if (std::chrono::steady_clock::now() > ende) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

inline void pumpen_fuer(std::chrono::milliseconds dauer) {
  (void)pumpen_bis([] { return false; }, dauer);
}

inline std::wstring zufallsname(const wchar_t* vorne) {
  std::random_device z;
  return vorne + std::to_wstring(z()) + L"-" + std::to_wstring(z());
}

class Schale : public ::testing::Test {
 protected:
  // The arguments of the start; "--autostart" keeps the first window closed.
  virtual std::vector<std::string> argumente() const { return {"--autostart"}; }
  // Before start-up, with the data folder there: write files a test needs.
  virtual void vorbereiten() {}

  void SetUp() override {
    kern::texte::SPRACHE = kern::texte::Sprache::De;
    vorbereiten();
    const auto zeile = kern::oberflaeche::Befehlszeile::lesen(argumente());
    auto lauf = win::app::hochfahren(zeile, [this](const std::filesystem::path&) { return fabrik; });
    ASSERT_TRUE(lauf) << "Start endete mit " << lauf.error();
    lauf_ = std::move(*lauf);
    gestartet_ = true;
  }

  void TearDown() override {
    if (!gestartet_) return;
    win::app::Laufend& l = win::app::laufend();
    // A recorder still running stops its threads as it goes.
    l.rekorder.reset();
    if (l.abschluss) WaitForSingleObject(l.abschluss.get(), INFINITE);
    l.abschluss.schliessen();
    if (HWND haupt = win::app::HAUPT.load()) DestroyWindow(haupt);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    win::app::herunterfahren(lauf_);
    {
      std::lock_guard lock(win::app::NACHRICHTEN.sperre);
      win::app::NACHRICHTEN.schlange.clear();
    }
    std::lock_guard lock(kern::protokoll::DATEI.sperre);
    kern::protokoll::DATEI.pfad.reset();
  }

  // Runs `f` with the shell's `App`; fails the test when it is not there or busy.
  template <class F>
  void mit(F&& f) {
    ASSERT_TRUE(win::app::mit_app(std::forward<F>(f)));
  }
  win::app::App& app() { return *win::app::zelle().app; }

  std::filesystem::path datei(const char* name) const { return daten.pfad() / name; }

  TempOrdner daten;
  Umgebung daten_umgebung{L"TANDOREL_DATEN", daten.pfad().wstring()};
  Umgebung anmeldedaten{L"TANDOREL_ANMELDEDATEN", zufallsname(L"TandorelTest-")};
  Umgebung sprache{L"TANDOREL_SPRACHE", L"de"};
  std::shared_ptr<ProbeFabrik> fabrik = std::make_shared<ProbeFabrik>();

 private:
  win::app::Lauf lauf_;
  bool gestartet_ = false;
};

}  // namespace test
