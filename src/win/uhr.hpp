#pragma once

namespace win::uhr {

// Seconds of the performance counter: monotonic, without a fixed origin; only differences count.
double jetzt();

}  // namespace win::uhr
