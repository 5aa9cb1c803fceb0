/*
 * Converts a track into its name and channel count, time-line seconds into frames or milliseconds,
 * and a run of samples into its peak.
 */
#include "kern/spur/spur.hpp"

#include <algorithm>
#include <cstdlib>

#include "kern/ablage/aufnahme.hpp"
#include "kern/zahl.hpp"

namespace kern::spur {

std::string_view name(Spur spur) { return spur == Spur::System ? ablage::SPUR_SYSTEM : ablage::SPUR_MIC; }

std::uint16_t kanaele(Spur spur) { return spur == Spur::System ? 2 : 1; }

std::uint64_t frames(double sekunden) { return zahl::u64_gekappt(sekunden * FRAMES_PRO_SEKUNDE); }

std::uint64_t millisekunden(double sekunden) { return zahl::u64_gekappt(sekunden * 1000.0); }

std::uint16_t spitze(std::span<const std::int16_t> samples) {
  int hoechste = 0;
  // Widening to int first lets -32,768 become 32,768, which int16_t cannot hold but the returned
  // uint16_t can.
  for (std::int16_t s : samples) hoechste = std::max(hoechste, std::abs(static_cast<int>(s)));
  return static_cast<std::uint16_t>(hoechste);
}

}  // namespace kern::spur
