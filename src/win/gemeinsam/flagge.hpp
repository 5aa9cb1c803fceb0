#pragma once

#include <atomic>
#include <memory>

namespace win {

// A flag shared by the threads of one recording (stop, device changed). Setters store true; the
// thread that acts on it consumes it with exchange(false), so no setting is lost.
using Flagge = std::shared_ptr<std::atomic<bool>>;

inline Flagge neue_flagge() { return std::make_shared<std::atomic<bool>>(false); }

}  // namespace win
