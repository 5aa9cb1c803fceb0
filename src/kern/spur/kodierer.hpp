#pragma once
// The encoder seam of the track writer: one encoder per 30-second chunk, made by a shared factory.
// Two implementations: Media Foundation's AAC encoder (Windows) and FFmpeg's (everywhere).

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kern::spur {

class Kodierer {
 public:
  virtual ~Kodierer() = default;

  // Interleaved 16-bit samples of whole frames.
  virtual std::expected<void, std::string> schreibe(std::span<const std::int16_t> samples) = 0;

  // The complete encoded chunk. Ends the encoder whatever the outcome: the owner drops it after.
  virtual std::expected<std::vector<std::uint8_t>, std::string> abschliessen() = 0;
};

// Shared by both tracks; `neu` may be called from any thread.
class KodiererFabrik {
 public:
  virtual ~KodiererFabrik() = default;

  virtual std::expected<std::unique_ptr<Kodierer>, std::string> neu(std::uint16_t kanaele,
                                                                     std::uint32_t frames_pro_sekunde) const = 0;
};

// The encoded bytes when they begin with an MP4 file-type box (bytes 4 to 7 "ftyp"), else
// "Stück ohne MP4-Kopf ({} Byte)".
std::expected<std::vector<std::uint8_t>, std::string> mp4_pruefen(std::vector<std::uint8_t> bytes);

}  // namespace kern::spur
