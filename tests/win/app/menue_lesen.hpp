#pragma once
// A popup menu read back through the menu API, one line per entry: "Text [7] grau haken",
// "Text >" for a submenu, "---" for a separator.

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "win/gemeinsam/text.hpp"

namespace test {

struct Menuezeile {
  std::string text;
  UINT id = 0;
  UINT typ = 0;
  UINT zustand = 0;
  HMENU unter = nullptr;

  std::string zeile() const {
    if (typ & MFT_SEPARATOR) return "---";
    if (unter) return text + " >";
    std::string z = text + " [" + std::to_string(id) + "]";
    if (zustand & MFS_GRAYED) z += " grau";
    if (zustand & MFS_CHECKED) z += " haken";
    if (zustand & MFS_DEFAULT) z += " standard";
    return z;
  }
};

inline std::vector<Menuezeile> menue_eintraege(HMENU menue) {
  std::vector<Menuezeile> liste;
  const int n = GetMenuItemCount(menue);
  for (int i = 0; i < n; ++i) {
    wchar_t puffer[512] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_STRING | MIIM_SUBMENU;
    info.dwTypeData = puffer;
    info.cch = 511;
    if (!GetMenuItemInfoW(menue, static_cast<UINT>(i), TRUE, &info)) continue;
    liste.push_back({win::text::schmal(puffer), info.wID, info.fType, info.fState, info.hSubMenu});
  }
  return liste;
}

inline std::vector<std::string> menue_zeilen(HMENU menue) {
  std::vector<std::string> z;
  for (const auto& e : menue_eintraege(menue)) z.push_back(e.zeile());
  return z;
}

// The lines of the submenu whose text begins so; empty when there is none.
inline std::vector<std::string> untermenue_zeilen(HMENU menue, std::string_view anfang) {
  for (const auto& e : menue_eintraege(menue))
    if (e.unter && e.text.starts_with(anfang)) return menue_zeilen(e.unter);
  return {};
}

inline bool enthaelt(const std::vector<std::string>& zeilen, std::string_view zeile) {
  for (const auto& z : zeilen)
    if (z == zeile) return true;
  return false;
}

}  // namespace test
