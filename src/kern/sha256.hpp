#pragma once
// SHA-256 (FIPS 180-4) of chunks held whole in memory: the fingerprint stored with every chunk
// and sent with its upload. Every chunk is hashed twice, so on x86 CPUs with the SHA extensions
// the compression runs on them; the portable code serves every other CPU.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kern::sha256 {

// The ways through the compression function.
enum class Weg {
  Portabel,        // plain C++, everywhere
  ShaErweiterung,  // the x86 SHA instructions (with SSSE3 and SSE4.1)
};

// Whether this CPU can take `weg`; asked of the CPU once.
bool verfuegbar(Weg weg);
// The fastest way this CPU has.
Weg bester_weg();

// 64 lowercase hexadecimal digits, on the fastest way.
std::string sha256_hex(std::span<const std::uint8_t> bytes);
std::string sha256_hex(std::string_view bytes);
// The same on the given way; one this CPU lacks falls back to the portable one.
std::string sha256_hex(std::span<const std::uint8_t> bytes, Weg weg);

// The compression function over one 64-byte block (portable).
void block(std::array<std::uint32_t, 8>& zustand, const std::uint8_t* daten);

}  // namespace kern::sha256
