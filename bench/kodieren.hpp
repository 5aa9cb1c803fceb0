#pragma once
// Encoding one 30-second chunk as the track writer does (packets of 10 ms), timed: the multiple of
// real time and the bytes per 30 s. Shared by the native benchmark and the Windows build's under
// Wine, so both print the same figure of the same work.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <vector>

#include "kern/spur/kodierer.hpp"

namespace bench {

inline constexpr std::uint32_t RATE = 48'000;
inline constexpr std::uint64_t STUECK_FRAMES = 1'440'000;

struct Kodiermessung {
  double x_echtzeit = 0;
  std::size_t bytes = 0;
};

// Speech-like material rather than a pure tone, which the encoder finds too easy: two tones that
// glide, with a slow swell.
inline const std::vector<std::int16_t>& probe(std::uint16_t kanaele) {
  static std::vector<std::int16_t> stereo, mono;
  auto& s = kanaele == 2 ? stereo : mono;
  if (s.empty()) {
    s.resize(STUECK_FRAMES * kanaele);
    for (std::uint64_t f = 0; f < STUECK_FRAMES; ++f) {
      const double t = static_cast<double>(f) / RATE;
      const double huelle = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * 0.7 * t);
      const double wert = huelle * (6000 * std::sin(2 * std::numbers::pi * (180 + 40 * std::sin(t)) * t) +
                                    2500 * std::sin(2 * std::numbers::pi * 1330 * t));
      for (std::uint16_t k = 0; k < kanaele; ++k) s[f * kanaele + k] = static_cast<std::int16_t>(wert);
    }
  }
  return s;
}

// None when the factory or the encoder fails.
inline std::optional<Kodiermessung> kodieren_messen(const kern::spur::KodiererFabrik& fabrik, std::uint16_t kanaele) {
  const auto& s = probe(kanaele);
  const auto beginn = std::chrono::steady_clock::now();
  auto k = fabrik.neu(kanaele, RATE);
  if (!k) return std::nullopt;
  constexpr std::size_t PAKET = 480;
  for (std::size_t i = 0; i < s.size(); i += PAKET * kanaele) {
    const std::size_t n = std::min(PAKET * kanaele, s.size() - i);
    if (!(*k)->schreibe(std::span(s).subspan(i, n))) return std::nullopt;
  }
  const auto bytes = (*k)->abschliessen();
  if (!bytes) return std::nullopt;
  const std::chrono::duration<double> dauer = std::chrono::steady_clock::now() - beginn;
  return Kodiermessung{30.0 / dauer.count(), bytes->size()};
}

}  // namespace bench
