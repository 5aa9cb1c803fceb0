/*
 * Converts between UTF-8 and UTF-16 and checks or cuts UTF-16 without breaking surrogate pairs.
 * Both conversions call the API twice, first to measure, then to fill a string of exactly that
 * size. Lengths are passed explicitly, so the input needs no terminator.
 */
#include "win/gemeinsam/text.hpp"

#include <windows.h>

namespace win::text {

std::wstring breit(std::string_view utf8) {
  // The API treats a length of 0 as an error.
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring ergebnis(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), ergebnis.data(), n);
  return ergebnis;
}

std::string schmal(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0, nullptr, nullptr);
  std::string ergebnis(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), ergebnis.data(), n, nullptr,
                      nullptr);
  return ergebnis;
}

bool gueltig(std::wstring_view utf16) {
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const wchar_t c = utf16[i];
    // Complete pairs are skipped below, so a low surrogate met here has no partner.
    if (c >= 0xDC00 && c <= 0xDFFF) return false;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 == utf16.size() || utf16[i + 1] < 0xDC00 || utf16[i + 1] > 0xDFFF) return false;
      ++i;
    }
  }
  return true;
}

std::wstring_view kuerzen(std::wstring_view utf16, std::size_t einheiten) {
  if (utf16.size() <= einheiten) return utf16;
  std::size_t n = einheiten;
  // With a limit of 3, "ab" plus a pair is cut to 2 units.
  if (n > 0 && utf16[n - 1] >= 0xD800 && utf16[n - 1] <= 0xDBFF) --n;
  return utf16.substr(0, n);
}

}  // namespace win::text
