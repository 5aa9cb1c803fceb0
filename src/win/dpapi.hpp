#pragma once
// Chunk encryption with the Windows Data Protection API, bound to the signed-in user: another
// user or another PC cannot read the files.

#include "kern/ablage/tresor.hpp"

namespace win::dpapi {

// Stateless; every call stands alone, so any thread may use it at any time. The context's UTF-8
// bytes are the entropy: a blob opens only with the context it was made with.
class DpapiTresor : public kern::ablage::Tresor {
 public:
  std::expected<std::vector<std::uint8_t>, std::string> verschluesseln(std::span<const std::uint8_t> klar,
                                                                       std::string_view kontext) const override;
  std::expected<std::vector<std::uint8_t>, std::string> entschluesseln(std::span<const std::uint8_t> geheim,
                                                                       std::string_view kontext) const override;
};

}  // namespace win::dpapi
