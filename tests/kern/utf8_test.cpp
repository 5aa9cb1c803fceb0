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

TEST(Utf8, Trimmen) {
  struct Fall {
    std::string text, erwartet;
  } faelle[] = {
      {"", ""},
      {" \t\r\n ", ""},
      {"  a b  ", "a b"},
      {"\xc2\xa0host\xe3\x80\x80", "host"},               // no-break and ideographic space
      {"\xe2\x80\x8b" "a", "\xe2\x80\x8b" "a"},           // zero width space is no white space
      {" \xff ", "\xff"},                                  // ill-formed bytes are content
      {"\xc3\xbc ", "\xc3\xbc"},
  };
  for (const auto& f : faelle) EXPECT_EQ(trimmen(f.text), f.erwartet) << ::testing::PrintToString(f.text);
}

TEST(Utf8, PfadHinUndZurueck) {
  const std::string name = "Aufnahmen f\xc3\xbcr M\xc3\xbcller";
  EXPECT_EQ(aus_pfad(pfad(name)), name);
}

TEST(Utf8, ErsetztJedeKaputteFolgeEinmal) {
  const std::string ff = "\xef\xbf\xbd";
  struct Fall {
    std::string bytes, erwartet;
  } faelle[] = {
      {"", ""},
      {"Gr\xc3\xbc\xc3\x9f" "e", "Gr\xc3\xbc\xc3\x9f" "e"},
      {"a\xe2\x80", "a" + ff},            // three-byte character cut after two bytes
      {"a\xf0\x9f\x8e", "a" + ff},        // four-byte character cut after three
      {"\xe2\x80x", ff + "x"},
      {"\x80\x80", ff + ff},               // each lone continuation byte
      {"\xc0\xaf", ff + ff},               // overlong: neither byte can begin a character
      {"\xed\xa0\x80", ff + ff + ff},      // surrogate
      {"\xf4\x90\x80\x80", ff + ff + ff + ff},
      {"\xff\xc3\xbc", ff + "\xc3\xbc"},
  };
  for (const auto& f : faelle) EXPECT_EQ(ersetzt(f.bytes), f.erwartet) << ::testing::PrintToString(f.bytes);
}

TEST(Utf8, MaskiertSteuerzeichen) {
  struct Fall {
    std::string text, auch, erwartet;
  } faelle[] = {
      {"", "", ""},
      {"Gr\xc3\xbc\xc3\x9f" "e \xe2\x80\xa6", "", "Gr\xc3\xbc\xc3\x9f" "e \xe2\x80\xa6"},
      {"a\nb\rc\td", "", "a\\nb\\rc\\td"},
      {std::string("\0\x01\x1f\x7f", 4), "", "\\u{0}\\u{1}\\u{1f}\\u{7f}"},
      {"\xc2\x80\xc2\x85\xc2\x9f\xc2\xa0", "", "\\u{80}\\u{85}\\u{9f}\xc2\xa0"},  // C1, then a no-break space
      {"\xe2\x80\xa8\xe2\x80\xa9", "", "\\u{2028}\\u{2029}"},
      {"\xff\n\xc2", "", "\xff\\n\xc2"},  // ill-formed bytes stay, the line feed after them does not
      {"C:\\x \"q\"", "", "C:\\x \"q\""},
      {"C:\\x \"q\"\n", "\"\\", "C:\\\\x \\\"q\\\"\\n"},  // the quoting form
  };
  for (const auto& f : faelle)
    EXPECT_EQ(maskiert(f.text, f.auch), f.erwartet) << ::testing::PrintToString(f.text);
}

TEST(Utf8, AnfangZaehltZeichen) {
  EXPECT_EQ(anfang("\xc3\xbc\xc3\xb6\xf0\x9f\x8e\x99x", 3), "\xc3\xbc\xc3\xb6\xf0\x9f\x8e\x99");
  EXPECT_EQ(anfang("abc", 5), "abc");
  EXPECT_EQ(anfang("abc", 0), "");
  EXPECT_EQ(anfang("\xff\xff" "ab", 3), "\xff\xff" "a");
}

TEST(Utf8, GekapptMitAuslassung) {
  EXPECT_EQ(gekappt("\xc3\xbc\xc3\xb6\xf0\x9f\x8e\x99x", 3), "\xc3\xbc\xc3\xb6\xf0\x9f\x8e\x99\xe2\x80\xa6");
  EXPECT_EQ(gekappt("abc", 3), "abc");
  EXPECT_EQ(gekappt("", 0), "");
  EXPECT_EQ(gekappt("a", 0), "\xe2\x80\xa6");
}

TEST(Utf8, AnzeigetextOhneSteuerzeichenUndRichtungswechsel) {
  struct Fall {
    std::string text, erwartet;
  } faelle[] = {
      {"", ""},
      {"Gr\xc3\xbc\xc3\x9f" "e \xe2\x80\xa6", "Gr\xc3\xbc\xc3\x9f" "e \xe2\x80\xa6"},
      {"a\tb\nc\rd", "a b c d"},
      {std::string("\0\x01\x1f\x7f", 4), "    "},
      {"\xc2\x80\xc2\x85\xc2\x9f\xc2\xa0", "   \xc2\xa0"},  // C1, then a no-break space that stays
      // U+202A..U+202E and U+2066..U+2069 go; the marks U+200E/U+200F and U+2029 beside them stay.
      {"a\xe2\x80\xaa" "b\xe2\x80\xae" "c\xe2\x81\xa6" "d\xe2\x81\xa9" "e", "abcde"},
      {"\xe2\x80\xa9\xe2\x80\x8e\xe2\x80\x8f\xe2\x81\xaa", "\xe2\x80\xa9\xe2\x80\x8e\xe2\x80\x8f\xe2\x81\xaa"},
      {"\xff\t\xc2", "\xff \xc2"},  // ill-formed bytes stay
  };
  for (const auto& f : faelle) EXPECT_EQ(anzeigetext(f.text), f.erwartet) << ::testing::PrintToString(f.text);
}

TEST(Utf8, Utf16EinheitenUndKappen) {
  const std::string emoji = "\xf0\x9f\x8e\x99";  // two UTF-16 units
  EXPECT_EQ(utf16_laenge(""), 0u);
  EXPECT_EQ(utf16_laenge("a\xc3\xbc\xe2\x80\xa6"), 3u);
  EXPECT_EQ(utf16_laenge(emoji + "x"), 3u);
  EXPECT_EQ(utf16_laenge("\xff\xfe"), 2u);

  struct Fall {
    std::string text;
    std::size_t einheiten;
    std::string erwartet;
  } faelle[] = {
      {"abc", 3, "abc"},
      {"abcd", 3, "ab\xe2\x80\xa6"},
      {"a" + emoji + "b", 4, "a" + emoji + "b"},
      {"a" + emoji + "b", 3, "a\xe2\x80\xa6"},  // the pair is never split
      {"ab" + emoji, 3, "ab\xe2\x80\xa6"},
      {"\xc3\xbc\xc3\xbc\xc3\xbc", 2, "\xc3\xbc\xe2\x80\xa6"},
      {"ab", 0, ""},
      {"ab", 1, "\xe2\x80\xa6"},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(utf16_gekappt(f.text, f.einheiten), f.erwartet) << f.text << " " << f.einheiten;
    EXPECT_LE(utf16_laenge(utf16_gekappt(f.text, f.einheiten)), f.einheiten) << f.text;
  }
}

}  // namespace
}  // namespace kern::utf8
