#pragma once
// Pieces of the portal shared by its files; not for other modules.

#include <windows.h>

#include <cstdint>
#include <string>

#include "win/gemeinsam/com.hpp"
#include "win/portal/portal.hpp"

namespace win::portal {

// A new reference to an interface the caller only borrows (a handler's argument).
template <class T>
Com<T> halten(T* p) {
  if (p) p->AddRef();
  return Com<T>(p);
}

// Navigate, with a failure logged.
void navigieren(const Com<ICoreWebView2>& web, const std::string& adresse);
// The DPI and the toolbar font at it.
void dpi_setzen(Portal& p, std::uint32_t dpi);

// The toolbar's area of the client area.
RECT leiste_flaeche(HWND fenster, std::uint32_t dpi);
// Invalidates the toolbar, without erasing.
void leiste_neu_malen(HWND fenster);
// Paints the toolbar into `ziel` through a memory bitmap, and the area below it while no browser
// control covers it.
void malen(HDC ziel, const Portal& p);

}  // namespace win::portal
