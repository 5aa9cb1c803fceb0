#include "kern/ablage/kennung.hpp"

#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <regex>
#include <set>
#include <thread>
#include <vector>

namespace kern::ablage {
namespace {

std::vector<std::uint8_t> folge(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  std::iota(v.begin(), v.end(), 0);
  return v;
}

TEST(SipHash, BekannteWerte) {
  // SipHash-2-4 with the key 00..0f, from the authors' paper and reference vectors.
  constexpr std::uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
  EXPECT_EQ(siphash(2, 4, k0, k1, folge(0)), 0x726fdb47dd0e0e31ULL);
  EXPECT_EQ(siphash(2, 4, k0, k1, folge(15)), 0xa129ca6149be45e5ULL);
  // SipHash-1-3 with a zero key, as another implementation computes it.
  const std::string abc = "abc", lang = "0123456789abcdef_";
  EXPECT_EQ(siphash(1, 3, 0, 0, {reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size()}),
            0xc03bc3a0042630f2ULL);
  EXPECT_EQ(siphash(1, 3, 0, 0, {reinterpret_cast<const std::uint8_t*>(lang.data()), lang.size()}),
            0x949f7aa74f535e9fULL);
}

TEST(NeueId, FormUndEinmaligkeit) {
  const std::regex form("[0-9a-f]{11,}-[0-9a-f]{16}");
  std::set<std::string> gesehen;
  for (int i = 0; i < 10'000; ++i) {
    const std::string id = neue_id();
    ASSERT_TRUE(std::regex_match(id, form)) << id;
    ASSERT_TRUE(id_nutzbar(id)) << id;
    ASSERT_TRUE(gesehen.insert(id).second) << "doppelt: " << id;
  }
}

TEST(NeueId, VerschiedeneFaedenVerschiedeneIds) {
  std::array<std::vector<std::string>, 4> ids;
  std::vector<std::thread> faeden;
  for (auto& liste : ids) {
    faeden.emplace_back([&liste] {
      for (int i = 0; i < 1000; ++i) liste.push_back(neue_id());
    });
  }
  for (auto& f : faeden) f.join();
  std::set<std::string> alle;
  for (const auto& liste : ids) alle.insert(liste.begin(), liste.end());
  EXPECT_EQ(alle.size(), 4000u);
}

TEST(IdNutzbar, Grenzen) {
  struct Fall {
    std::string id;
    bool nutzbar;
  } faelle[] = {
      {"195a1b2c3d4-0123456789abcdef", true},
      {"a.b_c-D9", true},
      {".versteckt", true},
      {std::string(128, 'a'), true},
      {std::string(129, 'a'), false},
      {"", false},
      {".", false},
      {"..", false},
      {"../x", false},
      {"a/b", false},
      {"a\\b", false},
      {"C:x", false},
      {"a b", false},
      {"a\tb", false},
      {std::string("a\0b", 3), false},
      {"\xc3\xa4", false},
      {"a*", false},
      // Windows drops a trailing dot or blank, and a name of dots only is the folder itself or
      // its parent: each would name another folder than the one the id stands for.
      {"abc.", false},
      {"abc..", false},
      {"abc ", false},
      {"...", false},
      {"....", false},
      // Device names, with an extension too and in any case.
      {"CON", false},
      {"con", false},
      {"Prn.txt", false},
      {"aux.a.b", false},
      {"NUL", false},
      {"COM0", false},
      {"com9.json", false},
      {"LPT0", false},
      {"lPt9", false},
      {"CONx", true},
      {"xCON", true},
      {"CON-1", true},
      {"COM10", true},
      {"COM", true},
      {"LPT", true},
      {"NULL.txt", true},
  };
  for (const auto& f : faelle) EXPECT_EQ(id_nutzbar(f.id), f.nutzbar) << ::testing::PrintToString(f.id);
}

}  // namespace
}  // namespace kern::ablage
