#pragma once
// The test run: one recording of a given length with a simulated device change half-way, then
// waiting for the upload, then quitting; no user action needed. Without an active account it
// signs in by itself with the device grant (the service must confirm the code: the development
// service does so when told).

#include <cstdint>

#include "win/app/app.hpp"

namespace win::app {

void testlauf_starten(App& app, std::uint64_t sekunden);

// The process's exit code from the test run: 0, or 2 when its recording did not reach the service.
int testlauf_ergebnis();

}  // namespace win::app
