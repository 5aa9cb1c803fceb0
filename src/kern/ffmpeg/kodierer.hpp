#pragma once
// The AAC encoder on FFmpeg: libavcodec's own AAC-LC encoder and libavformat's MP4 muxer turn the
// PCM of one chunk into one complete MP4 file, written to memory. It needs nothing of the
// operating system, so it serves wherever Media Foundation has no AAC encoder (Wine, Windows N).

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "kern/spur/kodierer.hpp"

namespace kern::ffmpeg {

// FFmpeg's version as its libraries report it, e.g. "5.1.9-0+deb12u1".
std::string fassung();

// The bit rates of the two tracks: 192 kbit/s for stereo, 128 kbit/s for mono.
std::int64_t bitrate(std::uint16_t kanaele);

// One chunk's encoder. Used by one thread at a time.
class AacKodierer final : public spur::Kodierer {
 public:
  // 1 or 2 channels at a rate the AAC encoder takes (48,000 in the program).
  static std::expected<std::unique_ptr<AacKodierer>, std::string> neu(std::uint16_t kanaele,
                                                                      std::uint32_t frames_pro_sekunde);
  AacKodierer(const AacKodierer&) = delete;
  AacKodierer& operator=(const AacKodierer&) = delete;
  ~AacKodierer() override;

  std::expected<void, std::string> schreibe(std::span<const std::int16_t> samples) override;
  // The MP4 file; its edit list declares exactly the frames written.
  std::expected<std::vector<std::uint8_t>, std::string> abschliessen() override;

  // Frames accepted so far.
  std::uint64_t position() const;

  struct Innen;

 private:
  explicit AacKodierer(std::unique_ptr<Innen> innen);
  std::unique_ptr<Innen> innen_;  // empty once finished
};

class Fabrik final : public spur::KodiererFabrik {
 public:
  std::expected<std::unique_ptr<spur::Kodierer>, std::string> neu(std::uint16_t kanaele,
                                                                  std::uint32_t frames_pro_sekunde) const override;
};

}  // namespace kern::ffmpeg
