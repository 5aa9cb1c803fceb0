/*
 * Names the data folder from the first source that gives one: the program's own variable, the
 * user's local application data, then the temporary folder.
 */
#include "win/datenordner.hpp"

#include <windows.h>

#include <optional>
#include <string>

#include "win/gemeinsam/umgebung.hpp"

namespace win {
namespace {

// The newer function is looked up at run time, since a direct import would keep the program from
// loading on systems without it.
std::filesystem::path temp_ordner() {
  using GetTempPath2WFn = DWORD(WINAPI*)(DWORD, LPWSTR);
  // Newer systems have GetTempPath2W; older ones only GetTempPathW.
  auto temp2 = reinterpret_cast<GetTempPath2WFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetTempPath2W")));
  wchar_t puffer[MAX_PATH + 2];
  const DWORD n = temp2 ? temp2(MAX_PATH + 1, puffer) : GetTempPathW(MAX_PATH + 1, puffer);
  if (n == 0 || n > MAX_PATH + 1) return {};
  return std::filesystem::path(std::wstring(puffer, n));
}

}  // namespace

std::filesystem::path datenordner() {
  if (auto daten = umgebung(L"TANDOREL_DATEN"); daten && !daten->empty()) return *daten;
  if (auto lokal = umgebung(L"LOCALAPPDATA")) return std::filesystem::path(*lokal) / L"Tandorel";
  return temp_ordner() / L"Tandorel";
}

}  // namespace win
