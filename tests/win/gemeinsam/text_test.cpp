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

}  // namespace
}  // namespace win::text
