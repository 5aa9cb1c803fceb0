#pragma once
// Polling for a condition with a generous deadline instead of sleeping for a guessed time.

#include <chrono>
#include <thread>

namespace test {

// True as soon as `bedingung` holds; false when the deadline passed first.
template <class F>
bool bis(F&& bedingung, std::chrono::milliseconds frist = std::chrono::seconds(20)) {
  const auto ende = std::chrono::steady_clock::now() + frist;
  while (!bedingung()) {
    if (std::chrono::steady_clock::now() > ende) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace test
