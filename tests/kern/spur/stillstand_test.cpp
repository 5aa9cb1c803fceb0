// A clock that jumps (the PC slept, the process was frozen) never becomes hours of silence: the
// recording ends at the last sign of life of its capture threads. Driven with a fake clock through
// the real `Sitzung` and writers.

#include <gtest/gtest.h>

#include <cmath>

#include "kern/spur/sitzung.hpp"
#include "kern/texte.hpp"
#include "tests/gemeinsam/attrappen.hpp"
#include "tests/gemeinsam/protokoll_mitschnitt.hpp"
#include "tests/gemeinsam/temp_ordner.hpp"

namespace kern::spur {
namespace {

constexpr double B = 100.0;
constexpr double NACHT = 8 * 3600.0;
constexpr std::uint64_t PAKET = 4'800;  // 100 ms, as often as the threads wake at the least

class Stillstand : public ::testing::Test {
 protected:
  void SetUp() override {
    texte::SPRACHE = texte::Sprache::De;
    ablage::Aufnahme a;
    a.id = "r-1";
    a.spuren = {"system", "mic"};
    ASSERT_TRUE(ablage->hinzufuegen(a));
  }

  // Both threads wake at B + t, each with a packet unless its track is down.
  void wach(double t, bool system = true, bool mic = true) {
    const double jetzt = B + t;
    for (Spur spur : SPUREN) {
      s->lebenszeichen(spur, jetzt);
      if (spur == Spur::System ? !system : !mic) continue;
      const std::vector<std::int16_t> proben(PAKET * kanaele(spur), 1000);
      s->platzieren(spur, proben, jetzt, static_cast<std::uint64_t>(std::llround((jetzt - 0.1) * 1e7)));
    }
  }
  // Every 100 ms from `von` to `bis` seconds.
  void laufen(double von, double bis, bool system = true, bool mic = true) {
    for (int i = 0; von + 0.1 * i < bis - 1e-9; ++i) wach(von + 0.1 * (i + 1), system, mic);
  }

  std::uint64_t frames(Spur spur) const {
    std::uint64_t summe = 0;
    for (const auto& b : fabrik->berichte(kanaele(spur))) summe += b->frames;
    return summe;
  }
  std::vector<std::string> spruenge() const { return log.mit("Uhr sprang um "); }

  test::Protokollmitschnitt log;
  test::TempOrdner daten;
  std::shared_ptr<ablage::Ablage> ablage = *ablage::Ablage::oeffnen(daten.pfad(), std::make_shared<test::ProbeTresor>());
  std::shared_ptr<test::ProbeFabrik> fabrik = std::make_shared<test::ProbeFabrik>();
  std::shared_ptr<Sitzung> s = Sitzung::bauen(ablage, fabrik, "r-1", B, [] {}, std::nullopt, 0);
};

TEST_F(Stillstand, EineNachtImSchlafEndetBeimLetztenLebenszeichen) {
  laufen(0, 65);
  EXPECT_FALSE(s->stillstand());
  // The lid opens the next morning: the first wake-up, with a packet of the new day.
  wach(65 + NACHT);
  EXPECT_TRUE(s->stillstand());
  EXPECT_EQ(spruenge(), std::vector<std::string>{"Uhr sprang um 28800 s, Aufnahme beim letzten Lebenszeichen beendet"});
  // The running time shown stops there too.
  EXPECT_EQ(s->aktiv_ms(B + 65 + NACHT + 5), 65'000u);
  const Ende ende = s->beenden(B + 65 + NACHT + 5);
  EXPECT_EQ(ende.dauer_ms, 65'000u);
  EXPECT_EQ(frames(Spur::System), 65u * 48'000);
  EXPECT_EQ(frames(Spur::Mic), 65u * 48'000);
  EXPECT_EQ(ablage->hole("r-1")->dauer_ms, 65'000u);
  EXPECT_TRUE(ende.luecken.empty());
  EXPECT_EQ(spruenge().size(), 1u);
}

TEST_F(Stillstand, UnterDreissigSekundenWirdAufgefuelltWieBisher) {
  laufen(0, 10);
  // 29 s without a wake-up: a slow moment, not a standstill.
  wach(39);
  EXPECT_FALSE(s->stillstand());
  laufen(39, 40);
  const Ende ende = s->beenden(B + 40);
  EXPECT_EQ(ende.dauer_ms, 40'000u);
  EXPECT_EQ(frames(Spur::System), 40u * 48'000);
  EXPECT_EQ(frames(Spur::Mic), 40u * 48'000);
  EXPECT_TRUE(spruenge().empty());
  // The microphone's lag was a drop-out, as any other.
  ASSERT_EQ(ende.luecken.size(), 1u);
  EXPECT_EQ(ende.luecken[0].spur, "mic");
}

TEST_F(Stillstand, ZehnMinutenOhneMikrofonGehoerenZurBesprechung) {
  laufen(0, 10);
  s->neuaufbau_beginnt(Spur::Mic, "Gerät weg", B + 10);
  // Its thread keeps trying, and waking, while the system track goes on.
  laufen(10, 610, true, false);
  ASSERT_TRUE(s->strom_zurueck(Spur::Mic, B + 610));
  laufen(610, 620);
  const Ende ende = s->beenden(B + 620);
  EXPECT_FALSE(s->stillstand());
  EXPECT_EQ(ende.dauer_ms, 620'000u);
  EXPECT_EQ(frames(Spur::Mic), 620u * 48'000);
  EXPECT_EQ(frames(Spur::System), 620u * 48'000);
  ASSERT_EQ(ende.luecken.size(), 1u);
  EXPECT_NEAR(static_cast<double>(ende.luecken[0].dauer_ms), 600'000, 100);
}

TEST_F(Stillstand, PauseImSchlafEndetGenauso) {
  laufen(0, 20);
  s->pausieren(B + 20);
  laufen(20, 30);
  wach(30 + NACHT);
  EXPECT_TRUE(s->stillstand());
  const Ende ende = s->beenden(B + 30 + NACHT);
  EXPECT_EQ(ende.dauer_ms, 20'000u);
  EXPECT_EQ(frames(Spur::System), 20u * 48'000);
  EXPECT_EQ(frames(Spur::Mic), 20u * 48'000);
}

TEST_F(Stillstand, LangePauseImWachenBleibtPause) {
  laufen(0, 20);
  s->pausieren(B + 20);
  // Ten minutes of pause: the threads wake all along.
  laufen(20, 620);
  s->fortsetzen(B + 620);
  laufen(620, 630);
  EXPECT_FALSE(s->stillstand());
  const Ende ende = s->beenden(B + 630);
  EXPECT_EQ(ende.dauer_ms, 30'000u);
  EXPECT_EQ(frames(Spur::Mic), 30u * 48'000);
}

TEST_F(Stillstand, DieFruehereSpurBestimmtDasEnde) {
  laufen(0, 20);
  // The microphone's thread stands still from 20 s on (a hung driver); the system track runs on.
  for (int i = 1; i <= 100; ++i) {
    const double jetzt = B + 20 + 0.1 * i;
    s->lebenszeichen(Spur::System, jetzt);
    const std::vector<std::int16_t> proben(PAKET * 2, 1000);
    s->platzieren(Spur::System, proben, jetzt, static_cast<std::uint64_t>(std::llround((jetzt - 0.1) * 1e7)));
  }
  EXPECT_FALSE(s->stillstand());
  s->lebenszeichen(Spur::Mic, B + 61);
  ASSERT_TRUE(s->stillstand());
  const Ende ende = s->beenden(B + 62);
  // The time line ends at the microphone's last sign of life; the system track keeps what it
  // captured after it, and the microphone is padded to the same length.
  EXPECT_EQ(ende.dauer_ms, 20'000u);
  EXPECT_EQ(frames(Spur::System), 30u * 48'000);
  EXPECT_EQ(frames(Spur::Mic), 30u * 48'000);
}

}  // namespace
}  // namespace kern::spur
