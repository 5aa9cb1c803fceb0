#pragma once
// The test run: one recording of a given length with a simulated device change half-way, then
// waiting for the upload, then quitting; no user action needed.

#include <cstdint>

#include "win/app/app.hpp"

namespace win::app {

void testlauf_starten(App& app, std::uint64_t sekunden);

}  // namespace win::app
