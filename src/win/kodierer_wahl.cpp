/*
 * Routes each request for an encoder to Media Foundation or FFmpeg. A reason in `grund_`, whether
 * from the environment, the Media Foundation start or a failed attempt, tips the choice to FFmpeg,
 * and it never tips back.
 */
#include "win/kodierer_wahl.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "kern/protokoll.hpp"
#include "kern/utf8.hpp"
#include "win/mf.hpp"

namespace win::kodierer {
namespace {

bool ist_ffmpeg(std::string wert) {
  // Taken as unsigned char because tolower is undefined for negative values.
  std::transform(wert.begin(), wert.end(), wert.begin(), [](unsigned char c) { return std::tolower(c); });
  return wert == "ffmpeg";
}

}  // namespace

WahlFabrik::WahlFabrik(std::filesystem::path ersatzordner, std::optional<std::string> vorgabe)
    : mf_(std::move(ersatzordner)) {
  if (!vorgabe || vorgabe->empty()) return;
  if (ist_ffmpeg(*vorgabe)) {
    grund_ = fmt::format("TANDOREL_KODIERER={}", *vorgabe);
  } else {
    kern::protokoll::schreibe(fmt::format("TANDOREL_KODIERER={} unbekannt, der Kodierer wird nach Verfügbarkeit gewählt",
                                          kern::utf8::maskiert(*vorgabe)));
  }
}

std::expected<std::unique_ptr<kern::spur::Kodierer>, std::string> WahlFabrik::neu(
    std::uint16_t kanaele, std::uint32_t frames_pro_sekunde) const {
  {
    // Held while the encoder is made, so parallel first requests cannot choose differently.
    std::lock_guard lock(sperre_);
    // Media Foundation stays on probation: a failure after earlier successes switches as well.
    if (wahl_ != Wahl::Ffmpeg) {
      if (!grund_) grund_ = mf::start_fehler();
      if (!grund_) {
        auto k = mf_.neu(kanaele, frames_pro_sekunde);
        if (k) {
          if (wahl_ == Wahl::Offen) kern::protokoll::schreibe("Kodierer: Media Foundation");
          wahl_ = Wahl::MediaFoundation;
          return k;
        }
        grund_ = std::move(k.error());
      }
      wahl_ = Wahl::Ffmpeg;
      kern::protokoll::schreibe(fmt::format("Kodierer: FFmpeg {} ({})", kern::ffmpeg::fassung(), *grund_));
    }
  }
  return ffmpeg_.neu(kanaele, frames_pro_sekunde);
}

}  // namespace win::kodierer
