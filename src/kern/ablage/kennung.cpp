/*
 * Makes ids for recordings and notes, and checks whether an id can serve as a folder name. A new
 * id joins the current time with a SipHash of time and process id, under a random key that each
 * thread draws once and then advances. The check works on bytes alone and does not touch the file
 * system.
 */
#include "kern/ablage/kennung.hpp"

#include <fmt/format.h>

#include <bit>
#include <random>

#include "kern/plattform.hpp"
#include "kern/zeit.hpp"

namespace kern::ablage {
namespace {

struct Zustand {
  std::uint64_t v0, v1, v2, v3;

  void runde() {
    v0 += v1, v1 = std::rotl(v1, 13), v1 ^= v0, v0 = std::rotl(v0, 32);
    v2 += v3, v3 = std::rotl(v3, 16), v3 ^= v2;
    v0 += v3, v3 = std::rotl(v3, 21), v3 ^= v0;
    v2 += v1, v1 = std::rotl(v1, 17), v1 ^= v2, v2 = std::rotl(v2, 32);
  }
};

// Builds the word byte by byte, so the result does not depend on the machine's byte order. At most
// 8 bytes fit; n of 0 gives 0 and reads nothing.
std::uint64_t klein_endian(const std::uint8_t* p, std::size_t n) {
  std::uint64_t w = 0;
  for (std::size_t i = 0; i < n; ++i) w |= std::uint64_t{p[i]} << (8 * i);
  return w;
}

struct Schluessel {
  std::uint64_t k0, k1;
};

Schluessel zufaellige_schluessel() {
  std::random_device quelle;
  // Joins two 32-bit draws into one 64-bit word.
  auto wort = [&] { return (std::uint64_t{quelle()} << 32) | quelle(); };
  return {wort(), wort()};
}

}  // namespace

std::uint64_t siphash(int c, int d, std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> daten) {
  Zustand s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
            k1 ^ 0x7465646279746573ULL};
  const std::size_t voll = daten.size() - daten.size() % 8;
  auto schlucken = [&](std::uint64_t m) {
    s.v3 ^= m;
    for (int i = 0; i < c; ++i) s.runde();
    s.v0 ^= m;
  };
  for (std::size_t i = 0; i < voll; i += 8) schlucken(klein_endian(daten.data() + i, 8));
  // The last word holds the 0 to 7 leftover bytes, which leaves its top byte free for the length
  // modulo 256. The 12 bytes from neue_id give one full word, then 4 leftover bytes with 12 in the
  // top byte. It is absorbed even when nothing is left over.
  schlucken(klein_endian(daten.data() + voll, daten.size() - voll) | (std::uint64_t{daten.size() & 0xFF} << 56));
  s.v2 ^= 0xFF;
  for (int i = 0; i < d; ++i) s.runde();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::string neue_id() {
  // One key per thread, so no lock is needed.
  thread_local Schluessel schluessel = zufaellige_schluessel();
  const Schluessel jetzt = schluessel;
  // Changes the key for the next call, so two ids made in the same millisecond hash the same input
  // under different keys.
  ++schluessel.k0;

  std::array<std::uint8_t, 12> eingabe{};
  const std::uint64_t ms = zeit::jetzt_ms();
  const std::uint32_t pid = plattform::prozess_id();
  for (int i = 0; i < 8; ++i) eingabe[i] = static_cast<std::uint8_t>(ms >> (8 * i));
  for (int i = 0; i < 4; ++i) eingabe[8 + i] = static_cast<std::uint8_t>(pid >> (8 * i));
  const std::uint64_t h = siphash(1, 3, jetzt.k0, jetzt.k1, eingabe);
  return fmt::format("{:x}-{:016x}", zeit::jetzt_ms(), h);
}

namespace {

char klein(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// CON, PRN, AUX, NUL, COM0-9, LPT0-9 in any case: Windows opens the device, whatever follows the
// first dot.
bool geraetename(std::string_view id) {
  // Without a dot, find returns npos and substr takes the whole id. "con.txt" is thus checked as
  // "con", while "com10" is too long to match.
  const std::string_view stamm = id.substr(0, id.find('.'));
  if (stamm.size() != 3 && stamm.size() != 4) return false;
  std::string name;
  for (char c : stamm) name += klein(c);
  if (name == "con" || name == "prn" || name == "aux" || name == "nul") return true;
  return name.size() == 4 && (name.starts_with("com") || name.starts_with("lpt")) && name[3] >= '0' && name[3] <= '9';
}

}  // namespace

bool id_nutzbar(std::string_view id) {
  // The test for empty also keeps id.back() below valid.
  if (id.empty() || id.size() > 128) return false;
  for (char c : id) {
    const bool erlaubt = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                         c == '_' || c == '.';
    if (!erlaubt) return false;
  }
  // Windows drops a trailing dot (a blank is not allowed above), so "abc." names the folder "abc"
  // and a name of dots only the folder itself or its parent.
  if (id.back() == '.') return false;
  return !geraetename(id);
}

}  // namespace kern::ablage
