/*
 * Checks that mp4_pruefen hands back data with "ftyp" at bytes 4 to 7 and otherwise reports its
 * size.
 */
#include "kern/spur/kodierer.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kern::spur {
namespace {

TEST(Mp4Pruefen, VerlangtDieDateitypBox) {
  struct Fall {
    std::string bytes;
    bool gut;
  };
  // Explicit lengths keep the leading NULs, and the split literals stop \x18 from taking the "f"
  // of "ftyp" as another hex digit.
  const Fall faelle[] = {
      {std::string("\0\0\0\x18" "ftypM4A ", 12), true},
      {std::string("\0\0\0\x08" "ftyp", 8), true},
      {std::string("\0\0\0\x08" "fty", 7), false},
      {std::string("\0\0\0\x08" "moov", 8), false},
      {std::string("ftypxxxx", 8), false},
      {"", false},
  };
  for (const Fall& f : faelle) {
    auto r = mp4_pruefen(std::vector<std::uint8_t>(f.bytes.begin(), f.bytes.end()));
    if (f.gut) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(r->size(), f.bytes.size());
    } else {
      ASSERT_FALSE(r) << f.bytes.size() << " Byte";
      EXPECT_EQ(r.error(), "Stück ohne MP4-Kopf (" + std::to_string(f.bytes.size()) + " Byte)");
    }
  }
}

}  // namespace
}  // namespace kern::spur
