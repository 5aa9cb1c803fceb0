#pragma once
// The program's version, set in one place: the project version of the build.

#include <string_view>

namespace kern {

inline constexpr std::string_view FASSUNG = TANDOREL_VERSION;

}  // namespace kern
