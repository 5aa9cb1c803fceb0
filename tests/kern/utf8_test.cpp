#include "kern/utf8.hpp"

#include <gtest/gtest.h>

namespace kern::utf8 {
namespace {

TEST(Utf8, Gueltigkeit) {
  struct Fall {
    std::string text;
    bool gueltig;
  } faelle[] = {
      {"", true},
      {"abc", true},
      {"Gr\xc3\xbc\xc3\x9f" "e \xe2\x80\xa6 \xf0\x9f\x8e\x99", true},
      {"\xc3", false},              // cut short
      {"\xc0\xaf", false},          // overlong
      {"\xed\xa0\x80", false},      // surrogate
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
      {"\x80", false},              // lone continuation byte
      {"\xff", false},
  };
  for (const auto& f : faelle) EXPECT_EQ(gueltig(f.text), f.gueltig) << ::testing::PrintToString(f.text);
}

TEST(Utf8, PfadHinUndZurueck) {
  const std::string name = "Aufnahmen f\xc3\xbcr M\xc3\xbcller";
  EXPECT_EQ(aus_pfad(pfad(name)), name);
}

TEST(Utf8, Trimmen) {
  EXPECT_EQ(trimmen(" \t\r\n a b \v\f"), "a b");
  EXPECT_EQ(trimmen(" \n "), "");
  EXPECT_EQ(trimmen("\xc2\xa0x"), "\xc2\xa0x");  // only ASCII white space
}

}  // namespace
}  // namespace kern::utf8
