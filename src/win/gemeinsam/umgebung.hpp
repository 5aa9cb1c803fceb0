#pragma once

#include <optional>
#include <string>

namespace win {

// A variable of the process environment: none when it does not exist, an empty text when it
// exists without a value.
std::optional<std::wstring> umgebung(const wchar_t* name);

}  // namespace win
