// The warnings of a running recording as the shell reads them from the `Sitzung`: scripted
// packets, outages, pauses and chunk failures through the real writers, with a stand-in encoder
// and cipher.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "kern/spur/sitzung.hpp"
#include "kern/texte.hpp"
#include "tests/gemeinsam/attrappen.hpp"
#include "tests/gemeinsam/protokoll_mitschnitt.hpp"
#include "tests/gemeinsam/temp_ordner.hpp"

namespace kern::spur {
namespace {

using U = Ursache;
constexpr double B = 64.0;
// 100 ms packets.
constexpr std::uint64_t PAKET = 4'800;

std::vector<U> ursachen(const std::vector<Warnung>& warnungen) {
  std::vector<U> aus;
  for (const Warnung& w : warnungen) aus.push_back(w.ursache);
  return aus;
}

class SitzungWarnung : public ::testing::Test {
 protected:
  void SetUp() override {
    texte::SPRACHE = texte::Sprache::De;
    ablage_ = *ablage::Ablage::oeffnen(daten_.pfad(), std::make_shared<test::ProbeTresor>(verweigert()));
    ablage::Aufnahme a;
    a.id = "r-1";
    a.spuren = {"system", "mic"};
    ASSERT_TRUE(ablage_->hinzufuegen(a));
  }

  void bauen(std::shared_ptr<const KodiererFabrik> fabrik = std::make_shared<test::ProbeFabrik>()) {
    s = Sitzung::bauen(ablage_, std::move(fabrik), "r-1", B, [] {}, std::nullopt, 0);
  }

  // A packet of the track captured at B + t, stamped exactly through the device position.
  void paket(Spur spur, std::int16_t wert) {
    const std::vector<std::int16_t> proben(PAKET * kanaele(spur), wert);
    const double h = B + t;
    s->platzieren(spur, proben, h + 0.1, static_cast<std::uint64_t>(std::llround(h * 1e7)));
  }

  // Both tracks deliver for `sekunden`: the microphone `wert`, the system track hiss.
  void liefern(double sekunden, std::int16_t wert, bool system = true) {
    for (long long k = 0, n = std::llround(sekunden * 10); k < n; ++k) {
      if (system) paket(Spur::System, 3);
      paket(Spur::Mic, wert);
      t += 0.1;
    }
  }

  // Time passes with the shell's tick reading the warnings each second.
  void ticken(double sekunden) {
    for (long long k = 0, n = std::llround(sekunden); k < n; ++k) {
      t += 1;
      (void)s->warnungen(B + t);
    }
  }

  std::vector<U> jetzt() { return ursachen(s->warnungen(B + t)); }
  std::vector<U> neu() { return ursachen(s->neue_warnungen(B + t)); }
  std::filesystem::path ordner() const { return daten_.pfad() / "aufnahmen" / "r-1"; }
  // Cipher contexts the stand-in refuses.
  virtual std::set<std::string> verweigert() const { return {}; }

  test::Protokollmitschnitt log;
  test::TempOrdner daten_;
  std::shared_ptr<ablage::Ablage> ablage_;
  std::shared_ptr<Sitzung> s;
  double t = 0;
};

TEST_F(SitzungWarnung, StillesMikrofonNachDreissigSekundenNullen) {
  bauen();
  liefern(29.9, 0);
  EXPECT_TRUE(jetzt().empty());
  liefern(0.1, 0);
  EXPECT_EQ(jetzt(), std::vector<U>{U::MikrofonStill});
  EXPECT_EQ(neu(), std::vector<U>{U::MikrofonStill});
  EXPECT_TRUE(neu().empty());
  EXPECT_EQ(log.mit("Warnung"), std::vector<std::string>{"Warnung: Mikrofon liefert seit 30 s nur Nullen"});

  // Sound clears it; zeros again raise it again, but it is no new warning and no second line.
  liefern(0.1, 1);
  EXPECT_TRUE(jetzt().empty());
  liefern(30, 0);
  EXPECT_EQ(jetzt(), std::vector<U>{U::MikrofonStill});
  EXPECT_TRUE(neu().empty());
  EXPECT_EQ(log.mit("Warnung").size(), 1u);
}

TEST_F(SitzungWarnung, LeisesRauschenUndStillerSystemtonSindKeinFehler) {
  bauen();
  // A quiet room hisses at the least step; system audio is silent whenever nothing plays.
  for (long long k = 0; k < 1'200; ++k) {
    paket(Spur::System, 0);
    paket(Spur::Mic, k % 2 ? 1 : -1);
    t += 0.1;
  }
  s->auffuellen(B + t + 60);
  EXPECT_TRUE(jetzt().empty());
  EXPECT_TRUE(neu().empty());
  EXPECT_TRUE(log.mit("Warnung").empty());
}

TEST_F(SitzungWarnung, PausenZaehlenNicht) {
  bauen();
  liefern(20, 0);
  s->pausieren(B + t);
  // Zeros captured in the pause are dropped, and a long pause is no silence.
  liefern(60, 0);
  ticken(60);
  EXPECT_TRUE(jetzt().empty());
  s->fortsetzen(B + t);
  liefern(9.9, 0);
  EXPECT_TRUE(jetzt().empty());
  liefern(0.1, 0);
  EXPECT_EQ(jetzt(), std::vector<U>{U::MikrofonStill});

  // Nor for an outage: its clock stands still in the pause.
  s->neuaufbau_beginnt(Spur::System, "Standardgerät geändert", B + t);
  ticken(20);
  s->pausieren(B + t);
  ticken(300);
  s->fortsetzen(B + t);
  ticken(9);  // 29 s down
  EXPECT_EQ(jetzt(), std::vector<U>{U::MikrofonStill});
  ticken(2);
  EXPECT_EQ(jetzt(), (std::vector<U>{U::SystemWeg, U::MikrofonStill}));
}

TEST_F(SitzungWarnung, SpurDreissigSekundenWegUndZurueck) {
  bauen();
  liefern(1, 1);
  s->neuaufbau_beginnt(Spur::Mic, "Kein Mikrofon verfügbar", B + t);
  // The system track goes on and moves the watch on with its packets.
  for (int i = 0; i < 299; ++i) {
    paket(Spur::System, 3);
    t += 0.1;
  }
  EXPECT_TRUE(jetzt().empty());
  t += 0.1;
  EXPECT_EQ(s->warnungen(B + t), (std::vector<Warnung>{{U::MikrofonWeg, "Kein Mikrofon verfügbar"}}));
  EXPECT_EQ(neu(), std::vector<U>{U::MikrofonWeg});
  EXPECT_EQ(log.mit("Warnung"),
            std::vector<std::string>{"Warnung: Spur mic seit 30 s ausgefallen: Kein Mikrofon verfügbar"});

  (void)s->strom_zurueck(Spur::Mic, B + t);
  EXPECT_TRUE(jetzt().empty());

  // Both tracks down: no packets come, the shell's reads alone notice it.
  s->neuaufbau_beginnt(Spur::System, "Systemton nicht verfügbar", B + t);
  s->neuaufbau_beginnt(Spur::Mic, "Kein Mikrofon verfügbar", B + t);
  ticken(30);
  EXPECT_EQ(jetzt(), (std::vector<U>{U::SystemWeg, U::MikrofonWeg}));
  EXPECT_EQ(neu(), std::vector<U>{U::SystemWeg});
  EXPECT_EQ(log.mit("Warnung").size(), 2u);

  // After the end nothing is shown.
  (void)s->beenden(B + t);
  EXPECT_TRUE(jetzt().empty());
  EXPECT_TRUE(neu().empty());
}

TEST_F(SitzungWarnung, VerlorenesStueckSofortMitDemErstenFehler) {
  // The system track's first encoder cannot be made: its chunk 0 is lost from the first frame.
  bauen(std::make_shared<test::ProbeFabrik>(false, [](std::uint16_t kanaele, std::size_t nr) {
    test::Fehlerplan plan;
    plan.neu = kanaele == 2 && nr == 0;
    return plan;
  }));
  liefern(0.1, 1);
  EXPECT_EQ(s->warnungen(B + t), (std::vector<Warnung>{{U::NichtGespeichert, "kein Kodierer 0"}}));
  EXPECT_EQ(neu(), std::vector<U>{U::NichtGespeichert});
  EXPECT_EQ(log.mit("Warnung"), std::vector<std::string>{"Warnung: Aufnahme wird nicht gespeichert: kein Kodierer 0"});

  // The microphone's chunk 0 is stored: the system track still is not.
  liefern(29.9, 1);
  EXPECT_EQ(ablage_->hole("r-1")->stuecke.at("mic"), 1u);
  EXPECT_EQ(jetzt(), std::vector<U>{U::NichtGespeichert});
  // Its chunk 1 is stored at 60 s.
  liefern(29.9, 1);
  EXPECT_EQ(jetzt(), std::vector<U>{U::NichtGespeichert});
  liefern(0.1, 1);
  EXPECT_TRUE(jetzt().empty());
  EXPECT_TRUE(neu().empty());
  EXPECT_EQ(log.mit("Warnung").size(), 1u);
}

class SitzungWarnungTresor : public SitzungWarnung {
  std::set<std::string> verweigert() const override { return {"r-1/mic/1"}; }
};

TEST_F(SitzungWarnungTresor, PlatteUndChiffreScheitern) {
  // The file of system chunk 0 cannot be written, as on a full disk; the cipher refuses mic/1.
  std::filesystem::create_directories(ordner() / "system-00000.enc" / "belegt");
  bauen();
  liefern(30, 1);
  const std::vector<Warnung> w = s->warnungen(B + t);
  ASSERT_EQ(ursachen(w), std::vector<U>{U::NichtGespeichert});
  EXPECT_FALSE(w[0].grund.empty());
  EXPECT_EQ(log.mit("Stück system/0 nicht abgelegt").size(), 1u);
  EXPECT_EQ(log.mit("Warnung"), std::vector<std::string>{"Warnung: Aufnahme wird nicht gespeichert: " + w[0].grund});

  // At 60 s the system track stores again, the microphone's chunk is refused.
  liefern(30, 1);
  EXPECT_EQ(s->warnungen(B + t), (std::vector<Warnung>{{U::NichtGespeichert, "DPAPI: Probe verweigert"}}));
  liefern(30, 1);
  EXPECT_TRUE(jetzt().empty());
  EXPECT_EQ(log.mit("Warnung").size(), 1u);
  EXPECT_EQ(neu(), std::vector<U>{U::NichtGespeichert});
}

}  // namespace
}  // namespace kern::spur
