#include "win/mikrofon.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/win/tonserver.hpp"
#include "win/gemeinsam/text.hpp"

namespace win::mikrofon {
namespace {

// The choice is process-wide: every test leaves it as it found it.
class MitWahl : public ::testing::Test {
 protected:
  void SetUp() override {
    std::lock_guard lock(WAHL.sperre);
    vorher_ = WAHL.wert;
  }
  void TearDown() override { setze_wahl(vorher_); }

 private:
  std::string vorher_;
};

TEST_F(MitWahl, LeerGiltAlsKommunikation) {
  struct Fall {
    std::string gesetzt, gelesen;
  };
  const Fall faelle[] = {
      {"", "kommunikation"},
      {"standard", "standard"},
      {"{0.0.1.00000000}.{206651ae-143e-4311-a3c5-03caf649034b}", "{0.0.1.00000000}.{206651ae-143e-4311-a3c5-03caf649034b}"},
      {"", "kommunikation"},
  };
  for (const Fall& f : faelle) {
    setze_wahl(f.gesetzt);
    EXPECT_EQ(wahl(), f.gelesen) << "gesetzt: " << f.gesetzt;
  }
}

TEST(Rolle, NurDieBeidenWoerterGenau) {
  struct Fall {
    std::string_view wahl;
    std::optional<ERole> rolle;
  };
  const Fall faelle[] = {
      {"kommunikation", eCommunications},
      {"standard", eConsole},
      {"", eCommunications},
      {"Standard", std::nullopt},
      {"kommunikation ", std::nullopt},
      {"{0.0.1.00000000}.{206651ae-143e-4311-a3c5-03caf649034b}", std::nullopt},
  };
  for (const Fall& f : faelle) EXPECT_EQ(rolle(f.wahl), f.rolle) << "\"" << f.wahl << "\"";
}

TEST(NachNamenOrdnen, KleinGeschriebenUndStabil) {
  std::vector<Geraet> liste{
      {"b", "Mikrofon"}, {"a", "headset"}, {"c", "Äußeres Mikro"}, {"d", "mikrofon"}, {"e", "ärger"}, {"f", ""},
  };
  nach_namen_ordnen(liste);
  std::string ids;
  for (const auto& g : liste) ids += g.id;
  // "Ä" lower-cased sorts with "ä" after the ASCII letters; equal names keep their order (b, d).
  EXPECT_EQ(ids, "fabdec");
}

// Devices of the sound server the tests run beside: a null sink and the sine source "mikro".
class Geraete : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto grund = test::ohne_tonserver()) GTEST_SKIP() << *grund;
  }
};

TEST_F(Geraete, ListeDerAktivenAufnahmegeraete) {
  const auto liste = geraete();
  ASSERT_FALSE(liste.empty());
  auto sinus = std::find_if(liste.begin(), liste.end(),
                            [](const Geraet& g) { return g.name.find("440") != std::string::npos; });
  ASSERT_NE(sinus, liste.end()) << "die Sinusquelle fehlt";
  EXPECT_FALSE(sinus->id.empty());
  auto geordnet = liste;
  nach_namen_ordnen(geordnet);
  for (std::size_t i = 0; i < liste.size(); ++i) EXPECT_EQ(liste[i].id, geordnet[i].id) << i;

  // The name of a device fetched by its id is the listed one.
  auto e = aufzaehler();
  ASSERT_TRUE(e) << e.error();
  Com<IMMDevice> geraet;
  ASSERT_TRUE(SUCCEEDED((*e)->GetDevice(text::breit(sinus->id).c_str(), geraet.setzen())));
  EXPECT_EQ(name_von(geraet.get()), sinus->name);
}

TEST_F(Geraete, StandardnamenBeiderRollen) {
  for (ERole r : {eConsole, eCommunications}) {
    const auto name = standard_name(r);
    ASSERT_TRUE(name) << "Rolle " << r;
    EXPECT_FALSE(name->empty());
  }
}

TEST(NameVon, OhneGeraetLeer) { EXPECT_EQ(name_von(nullptr), ""); }

}  // namespace
}  // namespace win::mikrofon
