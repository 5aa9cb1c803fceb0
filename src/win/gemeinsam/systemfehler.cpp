/*
 * Every route ends in `text_hr`, which asks the system for its message and, without one, gives
 * only the hexadecimal code.
 */
#include "win/gemeinsam/systemfehler.hpp"

#include <fmt/format.h>

#include "win/gemeinsam/text.hpp"

namespace win::systemfehler {
namespace {

std::wstring meldung(DWORD code, HMODULE modul) {
  wchar_t* puffer = nullptr;
  // No insert arguments are passed, so placeholders such as %1 must stay in the text unexpanded.
  DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM;
  if (modul) flags |= FORMAT_MESSAGE_FROM_HMODULE;
  // With ALLOCATE_BUFFER the call writes the address of its own buffer into `puffer`; LocalFree
  // below releases it.
  const DWORD n = FormatMessageW(flags, modul, code, 0, reinterpret_cast<LPWSTR>(&puffer), 0, nullptr);
  std::wstring text;
  if (n > 0 && puffer) text.assign(puffer, n);
  if (puffer) LocalFree(puffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
  return text;
}

}  // namespace

std::string text_hr(HRESULT hr, HMODULE modul) {
  const auto code = static_cast<DWORD>(hr);
  // Wrapped Win32 codes find their text under the plain code.
  std::wstring text = meldung(code, modul);
  // For 0x80070005 the facility is 7, so the second lookup asks for plain 5.
  if (text.empty() && HRESULT_FACILITY(hr) == FACILITY_WIN32) text = meldung(HRESULT_CODE(hr), modul);
  if (text.empty()) return fmt::format("0x{:08X}", code);
  return fmt::format("{} (0x{:08X})", text::schmal(text), code);
}

std::string text_win32(DWORD code, HMODULE modul) { return text_hr(HRESULT_FROM_WIN32(code), modul); }

// Must directly follow the failed call: another API call in between may replace the code.
std::string letzter(HMODULE modul) { return text_win32(GetLastError(), modul); }

}  // namespace win::systemfehler
