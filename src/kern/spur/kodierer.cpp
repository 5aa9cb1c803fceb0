/*
 * Passes encoded bytes through unchanged or turns them into an error text.
 */
#include "kern/spur/kodierer.hpp"

#include <fmt/format.h>

#include <cstring>

namespace kern::spur {

std::expected<std::vector<std::uint8_t>, std::string> mp4_pruefen(std::vector<std::uint8_t> bytes) {
  // The size test shields memcmp from short input.
  if (bytes.size() >= 8 && std::memcmp(bytes.data() + 4, "ftyp", 4) == 0) return bytes;
  return std::unexpected(fmt::format("Stück ohne MP4-Kopf ({} Byte)", bytes.size()));
}

}  // namespace kern::spur
