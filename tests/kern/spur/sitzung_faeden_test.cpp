// Both capture threads feed one session while the UI thread pauses and takes notes: run under
// the thread sanitizer, this shows the session's lock and its order before the store's hold.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "kern/spur/sitzung.hpp"
#include "tests/gemeinsam/attrappen.hpp"
#include "tests/gemeinsam/protokoll_mitschnitt.hpp"
#include "tests/gemeinsam/temp_ordner.hpp"

namespace kern::spur {
namespace {

constexpr double B = 64.0;
constexpr int PAKETE = 40 * 128;  // 40 s in packets of 375 frames (1/128 s)

TEST(SitzungFaeden, ZweiSpurenUndDieOberflaecheZugleich) {
  test::Protokollmitschnitt log;
  test::TempOrdner daten;
  auto ablage = *ablage::Ablage::oeffnen(daten.pfad(), std::make_shared<test::ProbeTresor>());
  ablage::Aufnahme a;
  a.id = "r-1";
  ASSERT_TRUE(ablage->hinzufuegen(a));
  auto fabrik = std::make_shared<test::ProbeFabrik>();
  std::atomic<int> abgelegt = 0;
  auto sitzung = Sitzung::bauen(ablage, fabrik, "r-1", B, [&] { ++abgelegt; }, std::nullopt, 0);

  const auto erfassen = [&](Spur spur) {
    std::vector<std::int16_t> proben(375 * kanaele(spur));
    for (int i = 0; i < PAKETE; ++i) {
      proben[0] = static_cast<std::int16_t>(i);
      const double h = B + i / 128.0;
      sitzung->platzieren(spur, proben, h + 0.01, static_cast<std::uint64_t>(std::llround(h * 1e7)));
      if (spur == Spur::System && i % 64 == 0) sitzung->auffuellen(h - 0.5);
    }
  };
  int notizen = 0;
  const auto oberflaeche = [&] {
    for (int k = 0; k < 200; ++k) {
      const double jetzt = B + k * 0.2;
      if (sitzung->notiz("Notiz " + std::to_string(k), jetzt)) ++notizen;
      if (k % 20 == 5) sitzung->pausieren(jetzt);
      if (k % 20 == 10) sitzung->fortsetzen(jetzt);
      (void)sitzung->aktiv_sekunden(jetzt);
      (void)sitzung->pausiert();
      for (Spur spur : SPUREN) (void)sitzung->pegel_nehmen(spur);
    }
  };
  std::thread system(erfassen, Spur::System), mic(erfassen, Spur::Mic), ui(oberflaeche);
  system.join();
  mic.join();
  ui.join();

  const Ende ende = sitzung->beenden(B + 40);
  ASSERT_EQ(ende.stuecke.size(), 2u);
  const std::uint32_t n = ende.stuecke.at("system");
  EXPECT_EQ(ende.stuecke.at("mic"), n);
  EXPECT_GE(n, 1u);
  std::uint64_t frames_system = 0, frames_mic = 0;
  for (const auto& b : fabrik->berichte(2)) frames_system += b->frames;
  for (const auto& b : fabrik->berichte(1)) frames_mic += b->frames;
  EXPECT_EQ(frames_system, frames_mic);
  EXPECT_EQ(abgelegt.load(), static_cast<int>(2 * n));
  EXPECT_EQ(ablage->ausstehend("r-1").size(), 2u * n);
  const auto aufnahme = *ablage->hole("r-1");
  EXPECT_EQ(aufnahme.hashes.size(), 2u * n);
  EXPECT_EQ(aufnahme.notizen.size(), static_cast<std::size_t>(notizen));
  EXPECT_EQ(notizen, 200);
  EXPECT_TRUE(aufnahme.lokal_fertig);
}

// A note and a stored chunk change one record at once, ordered by nothing but the store's lock:
// here the chunks come from a writer of their own, outside the session that takes the notes, so
// the session's lock does not line the two up. Neither change may undo the other, in memory or
// in the file.
TEST(SitzungFaeden, NotizenUndStueckeZugleichGehenNichtVerloren) {
  constexpr std::uint32_t STUECKE = 120;
  constexpr std::size_t NOTIZEN = 120;
  test::Protokollmitschnitt log;
  test::TempOrdner daten;
  const auto tresor = std::make_shared<test::ProbeTresor>();
  auto ablage = *ablage::Ablage::oeffnen(daten.pfad(), tresor);
  ablage::Aufnahme a;
  a.id = "r-1";
  ASSERT_TRUE(ablage->hinzufuegen(a));
  const auto fabrik = std::make_shared<test::ProbeFabrik>();
  auto sitzung = Sitzung::bauen(ablage, fabrik, "r-1", B, nullptr, std::nullopt, 0);
  auto schreiber = Spurschreiber::neu(Spur::Mic, ablage, fabrik, "r-1", nullptr);

  std::atomic<bool> los = false;
  std::thread stuecke([&] {
    while (!los) std::this_thread::yield();
    for (std::uint32_t i = 0; i < STUECKE; ++i) schreiber.stille(STUECK_FRAMES);
  });
  std::size_t angenommen = 0;
  std::thread notizen([&] {
    while (!los) std::this_thread::yield();
    for (std::size_t k = 0; k < NOTIZEN; ++k) angenommen += sitzung->notiz("Notiz " + std::to_string(k), B).has_value();
  });
  los = true;
  stuecke.join();
  notizen.join();

  ASSERT_EQ(angenommen, NOTIZEN);
  for (const auto& r : {*ablage->hole("r-1"), *(*ablage::Ablage::oeffnen(daten.pfad(), tresor))->hole("r-1")}) {
    EXPECT_EQ(r.stuecke, (std::map<std::string, std::uint32_t>{{"mic", STUECKE}}));
    EXPECT_EQ(r.hashes.size(), STUECKE);
    ASSERT_EQ(r.notizen.size(), NOTIZEN);
    for (std::size_t k = 0; k < NOTIZEN; ++k) EXPECT_EQ(r.notizen[k].text, "Notiz " + std::to_string(k));
  }
}

}  // namespace
}  // namespace kern::spur
