#pragma once
// A recording for the capture tests: a store with the stand-in cipher, the stand-in encoder that
// keeps every sample, a record "r-1" and its `Sitzung`, the log caught in a fresh folder, and the
// microphone choice restored afterwards.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "kern/spur/sitzung.hpp"
#include "kern/texte.hpp"
#include "tests/gemeinsam/attrappen.hpp"
#include "tests/gemeinsam/protokoll_mitschnitt.hpp"
#include "tests/gemeinsam/temp_ordner.hpp"
#include "tests/gemeinsam/warten.hpp"
#include "tests/win/tonserver.hpp"
#include "win/mikrofon.hpp"
#include "win/uhr.hpp"

namespace test {

class Aufnahme : public ::testing::Test {
 protected:
  void SetUp() override {
    kern::texte::SPRACHE = kern::texte::Sprache::De;
    {
      std::lock_guard lock(win::mikrofon::WAHL.sperre);
      wahl_vorher_ = win::mikrofon::WAHL.wert;
    }
    kern::ablage::Aufnahme a;
    a.id = "r-1";
    a.spuren = {"system", "mic"};
    ASSERT_TRUE(ablage->hinzufuegen(a));
  }
  void TearDown() override { win::mikrofon::setze_wahl(wahl_vorher_); }

  std::shared_ptr<kern::spur::Sitzung> sitzung_bauen(double beginn = win::uhr::jetzt()) {
    return kern::spur::Sitzung::bauen(ablage, fabrik, "r-1", beginn, [] {}, std::nullopt, 0);
  }

  // What reached the track's encoders, over all its chunks. Read once the writers are done.
  std::vector<std::int16_t> proben(kern::spur::Spur spur) const {
    std::vector<std::int16_t> alle;
    for (const auto& b : fabrik->berichte(kern::spur::kanaele(spur)))
      alle.insert(alle.end(), b->proben.begin(), b->proben.end());
    return alle;
  }
  std::vector<std::uint64_t> stueck_frames(kern::spur::Spur spur) const {
    std::vector<std::uint64_t> frames;
    for (const auto& b : fabrik->berichte(kern::spur::kanaele(spur))) frames.push_back(b->frames);
    return frames;
  }

  std::size_t zeilen_mit(const std::string& anfang) const { return log.mit(anfang).size(); }
  bool steht_im_log(const std::string& anfang) const { return zeilen_mit(anfang) > 0; }

  Protokollmitschnitt log;
  TempOrdner daten;
  std::shared_ptr<kern::ablage::Ablage> ablage =
      *kern::ablage::Ablage::oeffnen(daten.pfad(), std::make_shared<ProbeTresor>());
  std::shared_ptr<ProbeFabrik> fabrik = std::make_shared<ProbeFabrik>(true);

 private:
  std::string wahl_vorher_;
};

// The same with the sound server's devices; skips without it.
class AufnahmeMitTonserver : public Aufnahme {
 protected:
  void SetUp() override {
    if (auto grund = ohne_tonserver()) GTEST_SKIP() << *grund;
    Aufnahme::SetUp();
  }
};

// The first capture device whose name begins so.
inline std::optional<win::mikrofon::Geraet> geraet_namens(std::string_view anfang) {
  for (auto& g : win::mikrofon::geraete())
    if (g.name.starts_with(anfang)) return g;
  return std::nullopt;
}

// Gaps of one track with one reason.
inline std::vector<kern::ablage::Luecke> luecken(const std::vector<kern::ablage::Luecke>& alle, const std::string& spur,
                                                  const std::string& grund) {
  std::vector<kern::ablage::Luecke> treffer;
  std::copy_if(alle.begin(), alle.end(), std::back_inserter(treffer),
               [&](const auto& l) { return l.spur == spur && l.grund == grund; });
  return treffer;
}

}  // namespace test
