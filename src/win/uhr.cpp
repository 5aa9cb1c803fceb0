/*
 * Converts performance counter ticks to seconds: 25,000,000 ticks at 10,000,000 per second give
 * 2.5.
 */
#include "win/uhr.hpp"

#include <windows.h>

namespace win::uhr {

double jetzt() {
  LARGE_INTEGER frequenz{};
  // Also keeps the division from dividing by zero.
  if (!QueryPerformanceFrequency(&frequenz) || frequenz.QuadPart == 0) return 0.0;
  LARGE_INTEGER zaehler{};
  if (!QueryPerformanceCounter(&zaehler)) zaehler.QuadPart = 0;
  return static_cast<double>(zaehler.QuadPart) / static_cast<double>(frequenz.QuadPart);
}

}  // namespace win::uhr
