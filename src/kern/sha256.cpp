/*
 * Hashes bytes held in memory and writes the digest as hex. The sha256_hex that takes a Weg does
 * the work: it picks one compression routine, runs it over the whole 64-byte blocks in place, then
 * over one or two padded blocks built on the stack. The state starts at ANFANG and passes through
 * the blocks in message order, each result being the start for the next. The portable and the x86
 * routine must therefore leave the same state for the same input.
 */
#include "kern/sha256.hpp"

#include <bit>
#include <cstring>

#include "kern/sha256_intern.hpp"

namespace kern::sha256 {
namespace {

constexpr std::array<std::uint32_t, 8> ANFANG = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                  0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// Put together byte by byte, so neither the CPU's byte order nor the alignment of `p` matters: 01
// 02 03 04 gives 0x01020304.
inline std::uint32_t gross_endian(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

using Bloecke = void (*)(std::array<std::uint32_t, 8>&, const std::uint8_t*, std::size_t);

void portabel(std::array<std::uint32_t, 8>& zustand, const std::uint8_t* daten, std::size_t anzahl) {
  for (std::size_t i = 0; i < anzahl; ++i) block(zustand, daten + 64 * i);
}

// Asks again because a caller may name a way this CPU lacks, and running its instructions there
// would end the program.
Bloecke bloecke_fuer(Weg weg) { return weg == Weg::ShaErweiterung && verfuegbar(weg) ? x86::bloecke : portabel; }

}  // namespace

bool verfuegbar(Weg weg) {
  // C++ guards the first initialisation of a local static, so threads may make the first call at
  // the same time.
  static const bool sha_erweiterung = x86::sha_erweiterung_da();
  return weg == Weg::Portabel || sha_erweiterung;
}

Weg bester_weg() { return verfuegbar(Weg::ShaErweiterung) ? Weg::ShaErweiterung : Weg::Portabel; }

void block(std::array<std::uint32_t, 8>& zustand, const std::uint8_t* daten) {
  std::uint32_t w[64];
  for (int i = 0; i < 16; ++i) w[i] = gross_endian(daten + 4 * i);
  for (int i = 16; i < 64; ++i) {
    const std::uint32_t s0 = std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 = std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::uint32_t a = zustand[0], b = zustand[1], c = zustand[2], d = zustand[3];
  std::uint32_t e = zustand[4], f = zustand[5], g = zustand[6], h = zustand[7];
  for (int i = 0; i < 64; ++i) {
    const std::uint32_t S1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
    const std::uint32_t ch = (e & f) ^ (~e & g);
    const std::uint32_t t1 = h + S1 + ch + K[i] + w[i];
    const std::uint32_t S0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
    const std::uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
    const std::uint32_t t2 = S0 + maj;
    // The order matters: each variable takes its neighbour's old value, so e must use d before d
    // is overwritten by c.
    h = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
  }
  // Added to the incoming state modulo 2^32, not assigned; this is what links a block to those
  // before it.
  zustand[0] += a, zustand[1] += b, zustand[2] += c, zustand[3] += d;
  zustand[4] += e, zustand[5] += f, zustand[6] += g, zustand[7] += h;
}

std::string sha256_hex(std::span<const std::uint8_t> bytes, Weg weg) {
  const Bloecke bloecke = bloecke_fuer(weg);
  std::array<std::uint32_t, 8> zustand = ANFANG;
  const std::size_t n = bytes.size();
  const std::size_t voll = n - n % 64;
  if (voll > 0) bloecke(zustand, bytes.data(), voll / 64);

  std::uint8_t rest[128] = {};
  const std::size_t r = n % 64;
  // An empty input may have a null data pointer, which memcpy must not be given even for 0 bytes.
  if (r > 0) std::memcpy(rest, bytes.data() + voll, r);
  rest[r] = 0x80;
  // The 0x80 byte and the 8 length bytes must fit behind the rest: r = 55 fills one block exactly
  // (55 + 1 + 8 = 64), r = 56 needs a second.
  const std::size_t ende = r < 56 ? 64 : 128;
  const std::uint64_t bits = static_cast<std::uint64_t>(n) * 8;
  // The length in bits goes last, highest byte first: 3 input bytes are 24 bits, so the final byte
  // is 0x18 and the seven before it are 0.
  for (int i = 0; i < 8; ++i) rest[ende - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
  bloecke(zustand, rest, ende / 64);

  static constexpr char HEX[] = "0123456789abcdef";
  std::string text(64, '0');
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 4; ++j) {
      const auto byte = static_cast<std::uint8_t>(zustand[i] >> (24 - 8 * j));
      text[8 * i + 2 * j] = HEX[byte >> 4];
      text[8 * i + 2 * j + 1] = HEX[byte & 0x0F];
    }
  }
  return text;
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) { return sha256_hex(bytes, bester_weg()); }

std::string sha256_hex(std::string_view bytes) {
  return sha256_hex(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace kern::sha256
