#pragma once
// SHA-256 (FIPS 180-4) of chunks held whole in memory: the fingerprint stored with every chunk
// and sent with its upload.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kern::sha256 {

// 64 lowercase hexadecimal digits.
std::string sha256_hex(std::span<const std::uint8_t> bytes);
std::string sha256_hex(std::string_view bytes);

// The compression function over one 64-byte block.
void block(std::array<std::uint32_t, 8>& zustand, const std::uint8_t* daten);

}  // namespace kern::sha256
