/*
 * Checks SHA-256 digests against known values and compares the two ways of computing them,
 * portable code and the x86 SHA instructions, with each other. The known values run once per way
 * through a parameterised fixture, and what this CPU cannot do is skipped. A last test compares
 * the run-time choice of the way with the CPU flags the kernel reports.
 */
#include "kern/sha256.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kern::sha256 {
namespace {

constexpr const char* OHNE_SHA = "diese CPU hat die x86-SHA-Erweiterungen (mit SSSE3 und SSE4.1) nicht";

// A view and not a copy: the text must outlive the span.
std::span<const std::uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// A xorshift generator with a fixed start value, so each run tests the same bytes. The start value
// must not be 0, because shifts and XOR would then give 0 forever.
std::vector<std::uint8_t> zufall(std::size_t n, std::uint32_t x = 2463534242u) {
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    b = static_cast<std::uint8_t>(x >> 7);
  }
  return v;
}

// Each way on its own, where this CPU has it.
class Sha256 : public ::testing::TestWithParam<Weg> {
 protected:
  void SetUp() override {
    // Skipping in SetUp keeps the test body from running, so a missing CPU feature shows as
    // skipped, not as failed.
    if (!verfuegbar(GetParam())) GTEST_SKIP() << OHNE_SHA;
  }
};

TEST_P(Sha256, BekannteWerte) {
  struct Fall {
    std::string eingabe;
    const char* digest;
  } faelle[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 56 bytes: the length no longer fits the first padding block.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopq"
       "rstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(65, 'a'), "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
      {std::string(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
      {std::string(120, 'a'), "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
      {std::string(128, 'a'), "6836cf13bac400e9105071cd6af47084dfacad4e5e302c94bfed24e013afb73e"},
      {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  // The lengths sit around the block limit. Padding needs at least 9 bytes, one marker and eight
  // for the length: 55 + 9 = 64 fits one block, 56 needs a second; 119 + 9 = 128 fits two, 120
  // needs a third.
  for (const auto& f : faelle)
    EXPECT_EQ(sha256_hex(bytes(f.eingabe), GetParam()), f.digest) << "length " << f.eingabe.size();
}

// The lambda gives readable test names in place of index numbers.
INSTANTIATE_TEST_SUITE_P(Wege, Sha256, ::testing::Values(Weg::Portabel, Weg::ShaErweiterung),
                         [](const auto& info) { return info.param == Weg::Portabel ? "Portabel" : "ShaErweiterung"; });

TEST(Sha256Wege, BeideGleichBeiJederLaengeUndLage) {
  if (!verfuegbar(Weg::ShaErweiterung)) GTEST_SKIP() << OHNE_SHA;
  // Odd starts too: the blocks are read from wherever the chunk lies.
  const std::vector<std::uint8_t> daten = zufall(300 + 16);
  // The offset is at most 12 and the length at most 300, so the view stays within the 316 bytes.
  for (std::size_t n = 0; n <= 300; ++n) {
    const std::span<const std::uint8_t> stueck(daten.data() + n % 13, n);
    EXPECT_EQ(sha256_hex(stueck, Weg::ShaErweiterung), sha256_hex(stueck, Weg::Portabel)) << "length " << n;
  }
  // Long runs of blocks: 3 MiB is a whole number of blocks, while 5 MiB + 61 leaves 61 bytes, too
  // many for the padding to fit the same block.
  for (const std::size_t n : {std::size_t{3} << 20, (std::size_t{5} << 20) + 61}) {
    const std::vector<std::uint8_t> gross = zufall(n, static_cast<std::uint32_t>(n));
    EXPECT_EQ(sha256_hex(gross, Weg::ShaErweiterung), sha256_hex(gross, Weg::Portabel)) << "length " << n;
  }
}

TEST(Sha256Wege, OhneAngabeDerSchnellsteUndNurWoDieCpuIhnHat) {
  const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  // Comes before the skips below, so the default choice is tested on every CPU.
  EXPECT_EQ(sha256_hex(std::string_view("abc")), abc);
  // The kernel's view of the CPU: the run-time check must read the same flags.
  std::ifstream cpuinfo("/proc/cpuinfo");
  if (!cpuinfo) GTEST_SKIP() << "/proc/cpuinfo nicht lesbar";
  std::string zeile;
  std::set<std::string> flags;
  while (std::getline(cpuinfo, zeile)) {
    // Finds the line that starts with "flags"; the loop ends after the first, so one processor's
    // entry stands for all.
    if (zeile.rfind("flags", 0) != 0) continue;
    std::istringstream woerter(zeile.substr(zeile.find(':') + 1));
    for (std::string w; woerter >> w;) flags.insert(w);
    break;
  }
  if (flags.empty()) GTEST_SKIP() << "/proc/cpuinfo nennt keine Flags (keine x86-CPU?)";
  // SHA instructions alone are not enough: all three flags must be present.
  const bool hat = flags.contains("sha_ni") && flags.contains("ssse3") && flags.contains("sse4_1");
  EXPECT_EQ(verfuegbar(Weg::ShaErweiterung), hat);
  EXPECT_EQ(bester_weg(), hat ? Weg::ShaErweiterung : Weg::Portabel);
  EXPECT_TRUE(verfuegbar(Weg::Portabel));
}

}  // namespace
}  // namespace kern::sha256
