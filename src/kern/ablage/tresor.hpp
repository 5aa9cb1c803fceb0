#pragma once
// The cipher of chunk files. On Windows it is DPAPI, bound to the signed-in user.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kern/ablage/aufnahme.hpp"

namespace kern::ablage {

// Stateless: both operations may run on any thread at the same time. The context binds the
// encrypted bytes to one chunk of one recording; decrypting with another context fails.
class Tresor {
 public:
  virtual ~Tresor() = default;

  virtual std::expected<std::vector<std::uint8_t>, std::string> verschluesseln(std::span<const std::uint8_t> klar,
                                                                               std::string_view kontext) const = 0;
  virtual std::expected<std::vector<std::uint8_t>, std::string> entschluesseln(std::span<const std::uint8_t> geheim,
                                                                               std::string_view kontext) const = 0;
};

// "{}/{}/{}" of recording id, track name and unpadded chunk number: the writer encrypts with it,
// the uploader must decrypt with the same text.
std::string tresor_kontext(std::string_view aufnahme_id, const StueckId& stueck);

}  // namespace kern::ablage
