/*
 * Reads one environment variable by measuring first, then copying.
 */
#include "win/gemeinsam/umgebung.hpp"

#include <windows.h>

namespace win {

std::optional<std::wstring> umgebung(const wchar_t* name) {
  // Clears an older error, which could otherwise make an existing empty variable look absent.
  SetLastError(ERROR_SUCCESS);
  const DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::wstring();
  }
  std::wstring wert(n, L'\0');
  const DWORD m = GetEnvironmentVariableW(name, wert.data(), n);
  wert.resize(m < n ? m : 0);
  return wert;
}

}  // namespace win
