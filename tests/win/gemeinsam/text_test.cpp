/*
 * Checks that UTF-16 text is tested for complete surrogate pairs and shortened without splitting
 * one.
 */
#include "win/gemeinsam/text.hpp"

#include <gtest/gtest.h>

namespace win::text {
namespace {

TEST(Text, Utf16Gueltigkeit) {
  struct Fall {
    std::wstring text;
    bool gueltig;
  } faelle[] = {
      {L"", true},
      {L"Jürgen", true},
      {L"\xD83C\xDF99", true},             // a pair
      {L"a\xD83C", false},                 // high surrogate at the end
      {L"\xD83C" L"a", false},             // high surrogate without its partner
      {L"\xDF99\xD83C", false},            // pair in the wrong order
  };
  for (const auto& f : faelle) EXPECT_EQ(gueltig(f.text), f.gueltig) << schmal(f.text);
}

// The limit counts UTF-16 units, not characters. 126 units and a pair make 128, and a cut at 127
// would halve the pair, so 126 remain; 125 and a pair make exactly 127 and stay whole.
TEST(Text, KuerzenTeiltKeinZeichen) {
  struct Fall {
    std::wstring text;
    std::size_t einheiten;
    std::wstring erwartet;
  } faelle[] = {
      {L"Tandorel", 127, L"Tandorel"},
      {std::wstring(200, L'x'), 127, std::wstring(127, L'x')},
      {std::wstring(126, L'x') + L"\xD83C\xDF99", 127, std::wstring(126, L'x')},
      {std::wstring(125, L'x') + L"\xD83C\xDF99", 127, std::wstring(125, L'x') + L"\xD83C\xDF99"},
      {L"ab", 0, L""},
  };
  for (const auto& f : faelle) EXPECT_EQ(kuerzen(f.text, f.einheiten), f.erwartet) << f.text.size();
}

}  // namespace
}  // namespace win::text
