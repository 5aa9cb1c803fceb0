#include "win/thema.hpp"

#include <windows.h>

namespace win::thema {
namespace {

constexpr const wchar_t* PERSONALISIERUNG = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// Light only when the value reads as a DWORD equal to 1; missing or unreadable counts as dark.
bool hell(const wchar_t* wert) {
  DWORD daten = 0;
  DWORD groesse = sizeof(daten);
  const LSTATUS s = RegGetValueW(HKEY_CURRENT_USER, PERSONALISIERUNG, wert, RRF_RT_REG_DWORD, nullptr, &daten, &groesse);
  return s == ERROR_SUCCESS && daten == 1;
}

}  // namespace

bool taskleiste_hell() { return hell(L"SystemUsesLightTheme"); }
bool apps_hell() { return hell(L"AppsUseLightTheme"); }

}  // namespace win::thema
