/*
 * Checks the log file: one timestamped line per message, control characters escaped, one older
 * generation kept, and whole lines under parallel writers. The target path is global state, so the
 * fixture points it at a temporary folder before each test and clears it afterwards. The last test
 * relies on that clearing, since it needs a process with no log file set.
 */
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
  // The path is reset under the same lock that guards it, before the temporary folder member is
  // destroyed.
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
  const std::regex form(
      "\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}Z Aufnahme x nach Neustart abgeschlossen\n");
  EXPECT_TRUE(std::regex_match(test::lesen(log()), form)) << test::lesen(log());
}

// Replies and files reach the log as they come: none of their characters may begin a line.
TEST_F(Protokoll, EineMeldungEineZeile) {
  // Serves twice: as a forged line start inside a message and, by its 24 characters, as the length
  // to cut from each line.
  const std::string stempel = "2025-01-01T00:00:00.000Z";
  schreibe("Server: kaputt\n" + stempel + " St\xc3\xbc" "ck mic/0 best\xc3\xa4tigt");
  // The explicit length 11 keeps the embedded zero byte, which would otherwise end the string. The
  // literals are split because a following d or e would be read as part of the hex escape.
  schreibe(std::string("a\r\tb\0c\x1b[2J\x7f", 11) + "\xc2\x85" "d\xe2\x80\xa8" "e\xe2\x80\xa9" "C:\\x \"q\"");
  const std::string inhalt = test::lesen(log());
  std::istringstream zeilen(inhalt);
  std::vector<std::string> meldungen;
  for (std::string zeile; std::getline(zeilen, zeile);) meldungen.push_back(zeile.substr(stempel.size() + 1));
  EXPECT_EQ(meldungen, (std::vector<std::string>{
                           "Server: kaputt\\n" + stempel + " St\xc3\xbc" "ck mic/0 best\xc3\xa4tigt",
                           "a\\r\\tb\\u{0}c\\u{1b}[2J\\u{7f}\\u{85}d\\u{2028}e\\u{2029}C:\\x \"q\"",
                       }))
      << inhalt;
}

TEST_F(Protokoll, RotiertErstUeberFuenfMiB) {
  { std::ofstream(log(), std::ios::binary) << std::string(GRENZE_BYTES, 'x'); }
  { std::ofstream(alt(), std::ios::binary) << "ganz alt"; }
  // The size is checked before writing, so this line of 24 + 1 + 5 + 1 = 31 bytes takes the file
  // past the limit. The next call then rotates.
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
    // The thread number is captured by value, since the loop variable changes while the threads
    // run.
    faeden.emplace_back([f] {
      for (int i = 0; i < 200; ++i) schreibe("faden " + std::to_string(f) + " zeile " + std::to_string(i));
    });
  }
  for (auto& t : faeden) t.join();
  std::istringstream zeilen(test::lesen(log()));
  const std::regex form("\\S+Z faden \\d zeile \\d+");
  int anzahl = 0;
  for (std::string zeile; std::getline(zeilen, zeile); ++anzahl) ASSERT_TRUE(std::regex_match(zeile, form)) << zeile;
  // 4 threads with 200 lines each; their order is left open.
  EXPECT_EQ(anzahl, 800);
}

TEST(ProtokollOhneDatei, SchreibtNichts) {
  ASSERT_FALSE(datei());
  schreibe("nur auf stderr");  // must neither fail nor create anything
}

}  // namespace
}  // namespace kern::protokoll
