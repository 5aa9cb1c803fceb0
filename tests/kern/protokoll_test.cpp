#include "kern/protokoll.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/gemeinsam/datei.hpp"
#include "tests/gemeinsam/temp_ordner.hpp"

namespace kern::protokoll {
namespace {

class Protokoll : public ::testing::Test {
 protected:
  void SetUp() override { setze_ordner(ordner.pfad()); }
  void TearDown() override {
    std::lock_guard lock(DATEI.sperre);
    DATEI.pfad.reset();
  }
  std::filesystem::path log() const { return ordner.pfad() / "protokoll.log"; }
  std::filesystem::path alt() const { return ordner.pfad() / "protokoll.log.1"; }

  test::TempOrdner ordner;
};

TEST_F(Protokoll, ZeileMitZeitstempel) {
  EXPECT_EQ(datei(), log());
  schreibe("Aufnahme x nach Neustart abgeschlossen");
  schreibe("zwei\nZeilen");
  const std::regex form(
      "\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}Z Aufnahme x nach Neustart abgeschlossen\n"
      "\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}Z zwei\nZeilen\n");
  EXPECT_TRUE(std::regex_match(test::lesen(log()), form)) << test::lesen(log());
}

TEST_F(Protokoll, RotiertErstUeberFuenfMiB) {
  { std::ofstream(log(), std::ios::binary) << std::string(GRENZE_BYTES, 'x'); }
  { std::ofstream(alt(), std::ios::binary) << "ganz alt"; }
  schreibe("erste");
  EXPECT_GT(std::filesystem::file_size(log()), GRENZE_BYTES);  // exactly at the limit: no rotation
  EXPECT_EQ(test::lesen(alt()), "ganz alt");
  schreibe("zweite");
  EXPECT_EQ(std::filesystem::file_size(alt()), GRENZE_BYTES + 31);  // the old generation is replaced
  const std::string neu = test::lesen(log());
  EXPECT_EQ(neu.size(), 32u);
  EXPECT_EQ(neu.substr(24), " zweite\n");
}

TEST_F(Protokoll, ParalleleZeilenBleibenGanz) {
  std::vector<std::thread> faeden;
  for (int f = 0; f < 4; ++f) {
    faeden.emplace_back([f] {
      for (int i = 0; i < 200; ++i) schreibe("faden " + std::to_string(f) + " zeile " + std::to_string(i));
    });
  }
  for (auto& t : faeden) t.join();
  std::istringstream zeilen(test::lesen(log()));
  const std::regex form("\\S+Z faden \\d zeile \\d+");
  int anzahl = 0;
  for (std::string zeile; std::getline(zeilen, zeile); ++anzahl) ASSERT_TRUE(std::regex_match(zeile, form)) << zeile;
  EXPECT_EQ(anzahl, 800);
}

TEST(ProtokollOhneDatei, SchreibtNichts) {
  ASSERT_FALSE(datei());
  schreibe("nur auf stderr");  // must neither fail nor create anything
}

}  // namespace
}  // namespace kern::protokoll
