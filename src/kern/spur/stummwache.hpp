#pragma once
// The watch on process loopback. Some meeting clients reach it only as correctly paced digital
// silence, without any error: a whole meeting would be recorded without the other side. When the
// playback device plays audibly while the captured system track stays silent, the capture
// switches to the output device's own loopback.

#include <cstdint>
#include <optional>

namespace kern::spur {

// The playback device's peak meter (0..1) from this on, about -40 dBFS, is audible playback.
inline constexpr float WIEDERGABE_HOERBAR = 0.01f;
// Captured peaks up to this, about -60 dBFS, are silence.
inline constexpr std::uint16_t ERFASST_STILL = 32;
// So much audible playback missed by the capture makes the switch.
inline constexpr double VERPASST_SEKUNDEN = 5.0;
// The meter shows one device period only: a late look must not stand for a long stretch.
inline constexpr double BLICK_HOECHSTENS_SEKUNDEN = 0.5;

struct Stummwache {
  // Audible playback the capture stayed silent through since it last delivered sound.
  double verpasst_sekunden = 0;
  // Clock time at which the first of that playback began: what the recording lost from then on
  // becomes the gap of the switch. Empty while nothing was missed.
  std::optional<double> verpasst_seit;

  // The watch after one look at both meters at clock time `jetzt`, over the `dauer_sekunden`
  // before it: `wiedergabe` is the device's peak meter, `erfasst` the peak of what the capture
  // delivered in that time.
  Stummwache nach(double jetzt, double dauer_sekunden, float wiedergabe, std::uint16_t erfasst) const;
  bool umschalten() const { return verpasst_sekunden >= VERPASST_SEKUNDEN; }
};

}  // namespace kern::spur
