#pragma once
// UTF-8 (the program's texts) to UTF-16 (the Windows API) and back.

#include <cstddef>
#include <string>
#include <string_view>

namespace win::text {

std::wstring breit(std::string_view utf8);
// Invalid UTF-16 (lone surrogates) becomes U+FFFD.
std::string schmal(std::wstring_view utf16);
// False for a lone surrogate anywhere in the text.
bool gueltig(std::wstring_view utf16);
// At most `einheiten` UTF-16 units, one fewer where the cut would split a surrogate pair.
std::wstring_view kuerzen(std::wstring_view utf16, std::size_t einheiten);

}  // namespace win::text
