/*
 * Files are written through a neighbouring temporary file that is then renamed onto the target,
 * and read back whole. The tests follow that path in a temporary folder: success leaves just the
 * target, a failed rename leaves the old target and the temporary file. Reading gives either the
 * exact bytes or nothing.
 */
#include "kern/ablage/datei.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "kern/utf8.hpp"
#include "tests/gemeinsam/datei.hpp"
#include "tests/gemeinsam/temp_ordner.hpp"

namespace kern::ablage {
namespace {

TEST(AtomarSchreiben, ErsetztUndLaesstKeinTmp) {
  test::TempOrdner ordner;
  const auto ziel = ordner.pfad() / "aufnahme.json";
  ASSERT_TRUE(atomar_schreiben(ziel, std::string_view("alt")));
  // The second write meets an existing target, so the rename has to replace it.
  ASSERT_TRUE(atomar_schreiben(ziel, std::string_view("neu und länger")));
  EXPECT_EQ(test::lesen(ziel), "neu und länger");
  EXPECT_FALSE(std::filesystem::exists(ordner.pfad() / "aufnahme.json.tmp"));
}

TEST(AtomarSchreiben, TmpNamen) {
  EXPECT_EQ(tmp_pfad("a/aufnahme.json"), std::filesystem::path("a/aufnahme.json.tmp"));
  EXPECT_EQ(tmp_pfad("a/system-00003.enc"), std::filesystem::path("a/system-00003.enc.tmp"));
  EXPECT_EQ(tmp_pfad("konten.json"), std::filesystem::path("konten.json.tmp"));
}

TEST(AtomarSchreiben, FehlerOhneOrdnerUndAltesBleibt) {
  test::TempOrdner ordner;
  const auto r = atomar_schreiben(ordner.pfad() / "fehlt" / "x.json", std::string_view("x"));
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().empty());

  // Rename onto a folder fails: the target is untouched, the temporary file stays for next time.
  const auto ziel = ordner.pfad() / "belegt.json";
  std::filesystem::create_directory(ziel);
  // The content keeps the folder from being empty, so no rename could replace it as it might an
  // empty one.
  std::filesystem::create_directory(ziel / "inhalt");
  EXPECT_FALSE(atomar_schreiben(ziel, std::string_view("x")));
  EXPECT_TRUE(std::filesystem::is_directory(ziel));
  EXPECT_EQ(test::lesen(tmp_pfad(ziel)), "x");
  EXPECT_TRUE(atomar_schreiben(ordner.pfad() / "anders.json", std::string_view("y")));
}

TEST(GanzLesen, InhaltOderNichts) {
  test::TempOrdner ordner;
  const auto datei = ordner.pfad() / "aufnahme.json";
  // The length is given because the text holds a zero byte: 12 bytes of JSON, with the umlaut
  // counting as two, then the zero and the x make 14.
  ASSERT_TRUE(atomar_schreiben(datei, std::string_view("{\"id\": \"ä\"}\0x", 14)));
  EXPECT_EQ(ganz_lesen(datei), std::string("{\"id\": \"ä\"}\0x", 14));
  EXPECT_EQ(ganz_lesen(ordner.pfad() / "fehlt.json"), std::nullopt);
  EXPECT_EQ(ganz_lesen(ordner.pfad()), std::nullopt);  // a folder
}

}  // namespace
}  // namespace kern::ablage
