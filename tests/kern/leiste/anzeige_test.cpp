/*
 * Checks what the recording bar shows: the level from a peak, the title with its running time, and
 * the state that changes from tick to tick. ablesen takes a reading from a session, and
 * Leistenstand::takt works it into the history, title, pause state and warning and returns flags
 * for what changed. Most tests build readings by hand; the last two read a real session with fake
 * parts. The texts depend on the global language, so tests set it before they compare.
 */
#include "kern/leiste/anzeige.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kern/texte.hpp"
#include "tests/gemeinsam/attrappen.hpp"
#include "tests/gemeinsam/protokoll_mitschnitt.hpp"
#include "tests/gemeinsam/temp_ordner.hpp"

namespace kern::leiste {
namespace {

// Puts the global language back after each test, so that a test that switches it does not affect
// those that run later.
class SpracheBleibt : public ::testing::Test {
 protected:
  void TearDown() override { texte::SPRACHE.store(vorher_); }

 private:
  // Initialised when the fixture is constructed, which is before SetUp of a derived class changes
  // the language.
  texte::Sprache vorher_ = texte::aktuelle_sprache();
};

// The level is linear in decibels, from 0 at -50 dB to 1 at full scale, 32,768. A peak of 16,384
// is -6.02 dB, and (50 - 6.02) / 50 gives 0.8796.
TEST(LeistePegel, VonDerSpitzeZumPegel) {
  struct Fall {
    std::uint16_t spitze;
    float erwartet;
  };
  const Fall faelle[] = {
      {0, 0.0f},
      {1, 0.0f},       // far below -50 dB
      {103, 0.0f},     // -50.05 dB
      {104, 0.0007f},  // -49.97 dB: just above
      {1'036, 0.4f},   // -30 dB
      {3'277, 0.6f},   // -20 dB
      {16'384, 0.8796f},
      {32'767, 1.0f},
      {32'768, 1.0f},  // the absolute value of -32,768
      {65'535, 1.0f},  // no peak is larger, but a stray value must not leave the range
  };
  for (const Fall& f : faelle) EXPECT_NEAR(pegel(f.spitze), f.erwartet, 0.0005f) << f.spitze;
}

// Seconds are cut, not rounded, so 59.99 stays 00:59. Hours appear from 3,600 s on and are not
// padded; negative and NaN times count as zero.
TEST(LeisteZeit, MinutenUndStunden) {
  texte::SPRACHE.store(texte::Sprache::De);
  struct Fall {
    double sekunden;
    std::string erwartet;
  };
  const Fall faelle[] = {
      {0, "00:00"},
      {59.99, "00:59"},
      {61, "01:01"},
      {3'599, "59:59"},
      {3'599.999, "59:59"},
      {3'600, "1:00:00"},
      {3'661, "1:01:01"},
      {36'000, "10:00:00"},
      {360'000, "100:00:00"},
      {-5, "00:00"},
      {std::numeric_limits<double>::quiet_NaN(), "00:00"},
  };
  for (const Fall& f : faelle) EXPECT_EQ(titel(f.sekunden, false), "Tandorel: Nimmt auf, " + f.erwartet) << f.sekunden;
}

class LeisteTitel : public SpracheBleibt {};

TEST_F(LeisteTitel, BeideSprachenUndPause) {
  struct Fall {
    texte::Sprache sprache;
    double sekunden;
    bool pausiert;
    std::string status;
  };
  const Fall faelle[] = {
      {texte::Sprache::De, 3'599, false, "Nimmt auf, 59:59"},
      {texte::Sprache::De, 3'600, true, "Pausiert, 1:00:00"},
      {texte::Sprache::En, 75, false, "Recording, 01:15"},
      {texte::Sprache::En, 3'600, true, "Paused, 1:00:00"},
  };
  for (const Fall& f : faelle) {
    // Must come before the call, since titel takes its words from the language set at that moment.
    texte::SPRACHE.store(f.sprache);
    EXPECT_EQ(titel(f.sekunden, f.pausiert), "Tandorel: " + f.status);
  }
}

// In the Aenderung values below, the first flag reports a change between running and paused, the
// second a new title and the third a new warning.
class LeisteTakt : public SpracheBleibt {
 protected:
  void SetUp() override { texte::SPRACHE.store(texte::Sprache::De); }

  // Rounds instead of cutting, because a product such as 9.05 * 1000 may land just below the whole
  // number.
  static std::uint64_t ms(double sekunden) { return static_cast<std::uint64_t>(std::llround(sekunden * 1000)); }
  static Ablesung laufend(std::uint16_t mic, std::uint16_t system, double sekunden, std::string warnung = "") {
    return {false, mic, system, sekunden, std::move(warnung), ms(sekunden)};
  }
  // Carries full peaks on purpose: if a paused tick reached the history, it would show.
  static Ablesung pause(double sekunden) { return {true, 32'768, 32'768, sekunden, "", ms(sekunden)}; }

  Leistenstand stand;
};

// The newest pair stands at index 15 and a running tick moves the others one to the left. The
// first pair goes from 15 to 14, stays there through two paused ticks and reaches 13 after the
// pause.
TEST_F(LeisteTakt, VerlaufRuecktNachUndStehtInDerPause) {
  EXPECT_EQ(stand.takt(laufend(32'768, 0, 1.0)), (Aenderung{false, true, false}));
  EXPECT_EQ(stand.verlauf.werte()[15], (Pegelpaar{1.0f, 0.0f}));
  EXPECT_EQ(stand.verlauf.werte()[14], (Pegelpaar{}));

  stand.takt(laufend(0, 32'768, 1.0));
  EXPECT_EQ(stand.verlauf.werte()[14], (Pegelpaar{1.0f, 0.0f}));
  EXPECT_EQ(stand.verlauf.werte()[15], (Pegelpaar{0.0f, 1.0f}));

  // A copy of its own, so that later ticks cannot alter what the history is compared with.
  const std::array<Pegelpaar, SAEULEN> vor_der_pause = [&] {
    std::array<Pegelpaar, SAEULEN> a{};
    std::ranges::copy(stand.verlauf.werte(), a.begin());
    return a;
  }();
  // The peaks read while paused are dropped; the title freezes with the time.
  EXPECT_EQ(stand.takt(pause(1.0)), (Aenderung{true, true, false}));
  EXPECT_TRUE(stand.pausiert);
  EXPECT_EQ(stand.erster_tipp(), "Fortsetzen");
  EXPECT_EQ(stand.titel, "Tandorel: Pausiert, 00:01");
  EXPECT_EQ(stand.takt(pause(1.0)), (Aenderung{}));
  EXPECT_TRUE(std::ranges::equal(stand.verlauf.werte(), vor_der_pause));

  EXPECT_EQ(stand.takt(laufend(0, 0, 1.0)), (Aenderung{true, true, false}));
  EXPECT_FALSE(stand.pausiert);
  EXPECT_EQ(stand.erster_tipp(), "Pause");
  EXPECT_EQ(stand.verlauf.werte()[13], (Pegelpaar{1.0f, 0.0f}));
  EXPECT_EQ(stand.verlauf.werte()[15], (Pegelpaar{}));
}

// The flag follows the text shown: 9.0, 9.05 and 9.95 all read 00:09, so a new title comes only at
// 10.0.
TEST_F(LeisteTakt, TitelNurBeiNeuerSekunde) {
  EXPECT_TRUE(stand.takt(laufend(0, 0, 9.0)).titel);
  EXPECT_FALSE(stand.takt(laufend(0, 0, 9.05)).titel);
  EXPECT_FALSE(stand.takt(laufend(0, 0, 9.95)).titel);
  EXPECT_TRUE(stand.takt(laufend(0, 0, 10.0)).titel);
  EXPECT_EQ(stand.titel, "Tandorel: Nimmt auf, 00:10");
  // A language change shows at the next tick.
  texte::SPRACHE.store(texte::Sprache::En);
  EXPECT_TRUE(stand.takt(laufend(0, 0, 10.0)).titel);
  EXPECT_EQ(stand.titel, "Tandorel: Recording, 00:10");
  EXPECT_EQ(stand.erster_tipp(), "Pause");
  stand.takt(pause(10.0));
  EXPECT_EQ(stand.erster_tipp(), "Resume");
}

// The title follows the milliseconds: the seconds beside them are not exact for the largest times.
TEST_F(LeisteTakt, TitelAusDenMillisekunden) {
  // The largest count is 18,446,744,073,709,551 whole seconds, which leaves 25:51 after the hours.
  // The double beside it rounds up to ...552 and would show 25:52.
  Ablesung a = laufend(0, 0, 0);
  a.sekunden = 1.8446744073709552e16;
  a.ms = std::numeric_limits<std::uint64_t>::max();
  EXPECT_TRUE(stand.takt(a).titel);
  EXPECT_EQ(stand.titel, "Tandorel: Nimmt auf, 5124095576030:25:51");
  EXPECT_EQ(titel_ms(3'600'999, true), "Tandorel: Pausiert, 1:00:00");
}

// The flag is set when the text appears, changes or goes, but not when the same text comes again.
TEST_F(LeisteTakt, WarnungKommtWechseltUndGeht) {
  stand.takt(laufend(0, 0, 1.0));
  EXPECT_TRUE(stand.takt(laufend(0, 0, 1.0, "Mikrofon liefert nur Stille")).warnung);
  EXPECT_FALSE(stand.takt(laufend(0, 0, 1.0, "Mikrofon liefert nur Stille")).warnung);
  EXPECT_TRUE(stand.takt(laufend(0, 0, 1.0, "Mikrofon fehlt")).warnung);
  EXPECT_EQ(stand.warnung, "Mikrofon fehlt");
  EXPECT_TRUE(stand.takt(laufend(0, 0, 1.0)).warnung);
  EXPECT_EQ(stand.warnung, "");
}

TEST_F(LeisteTakt, NeueAufnahmeBeginntFlach) {
  stand.takt(laufend(32'768, 32'768, 1.0));
  stand.neue_aufnahme();
  for (const Pegelpaar& p : stand.verlauf.werte()) EXPECT_EQ(p, (Pegelpaar{}));
}

// The bar reads a real session: the peaks are taken (and reset), the running time and the pause.
TEST(LeisteAblesen, NimmtDieSpitzenUndLiestDieLaufzeit) {
  test::Protokollmitschnitt log;
  test::TempOrdner daten;
  auto ablage = *ablage::Ablage::oeffnen(daten.pfad(), std::make_shared<test::ProbeTresor>());
  auto sitzung = spur::Sitzung::bauen(ablage, std::make_shared<test::ProbeFabrik>(), "r-1", 100.0, [] {},
                                      std::nullopt, 0);
  // The absolute value of -32,768 does not fit into 16 signed bits, which is why the peaks are
  // unsigned.
  const std::vector<std::int16_t> mic(480, -32'768);
  const std::vector<std::int16_t> system(960, 1'036);
  sitzung->platzieren(spur::Spur::Mic, mic, 101.0, 0);
  sitzung->platzieren(spur::Spur::System, system, 101.0, 0);

  Ablesung a = ablesen(*sitzung, 104.5);
  EXPECT_FALSE(a.pausiert);
  EXPECT_EQ(a.spitze_mic, 32'768);
  EXPECT_EQ(a.spitze_system, 1'036);
  EXPECT_DOUBLE_EQ(a.sekunden, 4.5);
  EXPECT_EQ(a.ms, 4'500u);
  EXPECT_EQ(a.warnung, "");

  sitzung->pausieren(105.0);
  // The peaks are 0 because the reading before took them. The time stands at 5.0, from the start
  // at 100 to the pause at 105, although the clock says 107.
  a = ablesen(*sitzung, 107.0);
  EXPECT_TRUE(a.pausiert);
  EXPECT_EQ(a.spitze_mic, 0);
  EXPECT_EQ(a.spitze_system, 0);
  EXPECT_DOUBLE_EQ(a.sekunden, 5.0);
  EXPECT_EQ(a.ms, 5'000u);

  // A track down for 30 s of active time puts its cause into the warning mark's tooltip.
  sitzung->fortsetzen(107.0);
  // The track is down from 107.0, so 136.9 is 29.9 s and still silent, while 137.0 reaches the 30
  // s.
  sitzung->neuaufbau_beginnt(spur::Spur::System, "weg", 107.0);
  EXPECT_EQ(ablesen(*sitzung, 136.9).warnung, "");
  EXPECT_EQ(ablesen(*sitzung, 137.0).warnung, texte::t(texte::T::SystemtonFehlt));
  sitzung->beenden(138.0);
}

// A continuation after the longest time the record can hold: the bar's figure stays exact.
TEST(LeisteAblesen, FortsetzungNachDerLaengstenZeit) {
  test::Protokollmitschnitt log;
  test::TempOrdner daten;
  auto ablage = *ablage::Ablage::oeffnen(daten.pfad(), std::make_shared<test::ProbeTresor>());
  // Leaves room for 10 s: 4.5 s more still fit, but the 100 s at clock 200.0 do not, and the sum
  // stops at the largest value instead of wrapping to a small one.
  constexpr std::uint64_t VORHER = std::numeric_limits<std::uint64_t>::max() - 10'000;
  auto sitzung = spur::Sitzung::bauen(ablage, std::make_shared<test::ProbeFabrik>(), "r-1", 100.0, [] {},
                                      std::nullopt, VORHER);
  EXPECT_EQ(ablesen(*sitzung, 104.5).ms, VORHER + 4'500);
  EXPECT_EQ(ablesen(*sitzung, 200.0).ms, std::numeric_limits<std::uint64_t>::max());
  // This test has no fixture to restore the language, so it does so by hand.
  const texte::Sprache vorher = texte::SPRACHE.load();
  texte::SPRACHE.store(texte::Sprache::De);
  Leistenstand stand;
  stand.takt(ablesen(*sitzung, 104.5));
  EXPECT_EQ(stand.titel, "Tandorel: Nimmt auf, 5124095576030:25:46");
  texte::SPRACHE.store(vorher);
  sitzung->beenden(105.0);
}

}  // namespace
}  // namespace kern::leiste
