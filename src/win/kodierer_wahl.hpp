#pragma once
// Which AAC encoder the recordings use: Media Foundation's where it works, else FFmpeg's. The
// choice is made when the first chunk needs an encoder, not at start-up, and a Media Foundation
// that fails then (missing, without AAC encoder, refusing the types) hands that chunk and every
// later one to FFmpeg, so no audio is lost to the switch.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "kern/ffmpeg/kodierer.hpp"
#include "kern/spur/kodierer.hpp"
#include "win/kodierer.hpp"

namespace win::kodierer {

// TANDOREL_KODIERER: "ffmpeg" forces FFmpeg's encoder (for support and comparison). Any other
// value is named in the log and changes nothing.
inline constexpr const wchar_t* KODIERER_VARIABLE = L"TANDOREL_KODIERER";

class WahlFabrik final : public kern::spur::KodiererFabrik {
 public:
  // `ersatzordner` as for MfFabrik; `vorgabe` the value of KODIERER_VARIABLE, none when unset.
  WahlFabrik(std::filesystem::path ersatzordner, std::optional<std::string> vorgabe);

  std::expected<std::unique_ptr<kern::spur::Kodierer>, std::string> neu(std::uint16_t kanaele,
                                                                        std::uint32_t frames_pro_sekunde) const override;

 private:
  enum class Wahl { Offen, MediaFoundation, Ffmpeg };

  const MfFabrik mf_;
  const kern::ffmpeg::Fabrik ffmpeg_;
  mutable std::mutex sperre_;
  // Guarded by sperre_. `grund`: why FFmpeg, logged when the choice is made.
  mutable Wahl wahl_ = Wahl::Offen;
  mutable std::optional<std::string> grund_;
};

}  // namespace win::kodierer
