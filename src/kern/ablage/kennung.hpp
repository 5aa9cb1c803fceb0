#pragma once
// Ids of recordings and notes, and the check every id passes before a path is built from it.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kern::ablage {

// "{:x}-{:016x}": milliseconds since 1970, then a keyed hash of time and process id.
// Two ids of the same thread never collide, even within one millisecond.
std::string neue_id();

// Ids and track names read from files or replies are outside input. Usable: 1..128 bytes of ASCII
// letters, digits, "-", "_" and ".", not ending in "." (which Windows drops, so dots alone name the
// folder itself or its parent), and no device name (CON, PRN, AUX, NUL, COM0-9, LPT0-9, in any
// case, with or without an extension).
bool id_nutzbar(std::string_view id);

// SipHash with c compression and d finalisation rounds over a 128-bit key.
std::uint64_t siphash(int c, int d, std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> daten);

}  // namespace kern::ablage
