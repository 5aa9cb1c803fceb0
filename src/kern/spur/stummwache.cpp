#include "kern/spur/stummwache.hpp"

#include <algorithm>

namespace kern::spur {

Stummwache Stummwache::nach(double jetzt, double dauer_sekunden, float wiedergabe, std::uint16_t erfasst) const {
  // Any sound at all shows that the capture works; quiet playback proves nothing either way.
  if (erfasst > ERFASST_STILL) return {};
  if (!(wiedergabe >= WIEDERGABE_HOERBAR)) return *this;
  const double dauer = dauer_sekunden > 0 ? std::min(dauer_sekunden, BLICK_HOECHSTENS_SEKUNDEN) : 0.0;
  if (dauer == 0) return *this;
  return {verpasst_sekunden + dauer, verpasst_seit.value_or(jetzt - dauer)};
}

}  // namespace kern::spur
