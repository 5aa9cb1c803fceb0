// The bar's window procedure: hit testing by zone, clicks and moves posted to the main window,
// the tick, painting and DPI changes.

#include <windows.h>
#include <windowsx.h>

#include <optional>
#include <utility>

#include "kern/leiste/anzeige.hpp"
#include "kern/leiste/geometrie.hpp"
#include "win/app/app.hpp"
#include "win/leiste/innen.hpp"
#include "win/leiste/leiste.hpp"
#include "win/uhr.hpp"

namespace win::leiste {
namespace {

Zustand* zustand_von(HWND fenster) { return LEISTE && LEISTE->fenster == fenster ? &*LEISTE : nullptr; }

kern::leiste::Zone zone_bei(const Zustand& z, POINT client) {
  return kern::leiste::zone_bei({client.x, client.y}, z.masse.dpi, !z.stand.warnung.empty());
}

kern::leiste::Zone zone_am_bildschirm(const Zustand& z, POINT bildschirm) {
  ScreenToClient(z.fenster, &bildschirm);
  return zone_bei(z, bildschirm);
}

void melden(UINT meldung, WPARAM w, LPARAM l) {
  if (HWND haupt = HAUPTFENSTER.load()) PostMessageW(haupt, meldung, w, l);
}

// The main window stores where the bar now is.
void ort_melden(HWND fenster) {
  RECT r{};
  if (GetWindowRect(fenster, &r))
    melden(app::MELDUNG_LEISTE_ORT, static_cast<WPARAM>(static_cast<LONG_PTR>(r.left)), static_cast<LPARAM>(r.top));
}

// Where the mouse was when the message being handled was made: the window may have moved since,
// so client coordinates of a queued move would mislead.
POINT zeiger_der_meldung() {
  const DWORD p = GetMessagePos();
  return {GET_X_LPARAM(p), GET_Y_LPARAM(p)};
}

// The bar drags itself with the mouse captured rather than through the system's move loop, which
// is free to activate the window it moves: the meeting window must keep the focus.
void ziehen_beginnen(Zustand& z) {
  RECT r{};
  GetWindowRect(z.fenster, &r);
  z.ziehen = Ziehen{zeiger_der_meldung(), {r.left, r.top}, false};
  SetCapture(z.fenster);
}

void ziehen_folgen(Zustand& z) {
  const POINT p = zeiger_der_meldung();
  const Ziehen& g = *z.ziehen;
  const int x = g.fenster_anfang.x + (p.x - g.zeiger_anfang.x);
  const int y = g.fenster_anfang.y + (p.y - g.zeiger_anfang.y);
  RECT r{};
  GetWindowRect(z.fenster, &r);
  if (x == r.left && y == r.top) return;
  SetWindowPos(z.fenster, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  z.ziehen->bewegt = true;
}

// Released or the capture lost: a drag that moved the bar reports where it ended.
void ziehen_enden(Zustand& z) {
  const std::optional<Ziehen> g = std::exchange(z.ziehen, std::nullopt);
  if (g && g->bewegt) ort_melden(z.fenster);
}

}  // namespace

LRESULT CALLBACK leiste_proc(HWND fenster, UINT meldung, WPARAM w, LPARAM l) {
  using kern::leiste::Zone;
  // Messages of the creation, before the bar's state is stored, and of its destruction, after it
  // was taken out, go to the defaults.
  Zustand* z = zustand_von(fenster);
  switch (meldung) {
    case WM_MOUSEACTIVATE:
      // The meeting window keeps the focus, whatever is clicked.
      return MA_NOACTIVATE;
    case WM_ERASEBKGND:
      // Every paint covers the whole window.
      return 1;
    case WM_NCHITTEST:
      if (!z) break;
      // Everything but a button (and a shown warning mark, for its tooltip) drags the bar.
      return zone_am_bildschirm(*z, {GET_X_LPARAM(l), GET_Y_LPARAM(l)}) == Zone::Ziehen ? HTCAPTION : HTCLIENT;
    case WM_SETCURSOR:
      if (z && LOWORD(l) == HTCLIENT) {
        POINT zeiger{};
        GetCursorPos(&zeiger);
        const Zone zone = zone_am_bildschirm(*z, zeiger);
        SetCursor(LoadCursorW(nullptr, zone == Zone::Pause || zone == Zone::Stopp ? IDC_HAND : IDC_ARROW));
        return TRUE;
      }
      break;
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
      // A second quick press drags as well; the caption that is not one must never maximise.
      if (z && w == HTCAPTION) ziehen_beginnen(*z);
      return 0;
    case WM_MOUSEMOVE:
      if (z && z->ziehen) {
        ziehen_folgen(*z);
        return 0;
      }
      break;
    case WM_CAPTURECHANGED:
      if (z) ziehen_enden(*z);
      return 0;
    case WM_LBUTTONUP:
      if (!z) break;
      if (z->ziehen) {
        // The end of a drag, not a click; losing the capture ends it.
        ReleaseCapture();
        if (z->ziehen) ziehen_enden(*z);
        return 0;
      }
      switch (zone_bei(*z, {GET_X_LPARAM(l), GET_Y_LPARAM(l)})) {
        case Zone::Pause:
          melden(app::MELDUNG_LEISTE_BEFEHL, BEFEHL_PAUSE, 0);
          break;
        case Zone::Stopp:
          melden(app::MELDUNG_LEISTE_BEFEHL, BEFEHL_STOPP, 0);
          break;
        default:
          break;
      }
      return 0;
    case WM_EXITSIZEMOVE:
      // Moved by the system after all (a move loop started elsewhere).
      if (z) ort_melden(fenster);
      return 0;
    case WM_TIMER:
      if (z && w == TAKT) {
        takt(kern::leiste::ablesen(*z->sitzung, uhr::jetzt()));
        return 0;
      }
      break;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      if (HDC dc = BeginPaint(fenster, &ps)) {
        if (z) malen(dc, *z);
        EndPaint(fenster, &ps);
      }
      return 0;
    }
    case WM_PRINTCLIENT:
      if (z) malen(reinterpret_cast<HDC>(w), *z);
      return 0;
    case WM_DPICHANGED:
      if (z && l) dpi_wechseln(*z, LOWORD(w), *reinterpret_cast<const RECT*>(l));
      return 0;
    default:
      break;
  }
  return DefWindowProcW(fenster, meldung, w, l);
}

}  // namespace win::leiste
