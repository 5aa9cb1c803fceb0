#pragma once
// Floating-point values that become unsigned counts (frames, milliseconds, numbers in files).

#include <cmath>
#include <cstdint>
#include <limits>

namespace kern::zahl {

// Cut toward zero; negative values and NaN give 0, values beyond the range the largest value.
inline std::uint64_t u64_gekappt(double wert) {
  const double v = std::trunc(wert);
  if (!(v > 0)) return 0;
  // 2^64 is the first double above the range.
  if (v >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(v);
}

// a + b, held at the largest value instead of wrapping.
inline std::uint64_t plus_gekappt(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace kern::zahl
