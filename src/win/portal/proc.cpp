// The portal window's procedure: toolbar painting and clicks, the browser control's size,
// visibility, focus and position, DPI changes, and the end of the window.

#include <windows.h>
#include <windowsx.h>

#include <optional>
#include <utility>

#include "kern/portal/fenster.hpp"
#include "win/app/app.hpp"
#include "win/portal/innen.hpp"
#include "win/portal/portal.hpp"

namespace win::portal {
namespace {

// Stays null when the lambda does not run or the portal has no controller yet, so callers test the
// result. Their calls on the controller come after mit_portal has returned.
Com<ICoreWebView2Controller> controller() {
  Com<ICoreWebView2Controller> c;
  mit_portal([&](Portal& p) { c = p.controller; });
  return c;
}

// Inside mit_portal it only finds the button and copies the pointers; the COM calls follow after
// it has returned. A click beside the buttons leaves the lambda before `nutzer_handelt`, so it
// does not count as a user action there.
void klick(int x, int y) {
  std::uint8_t knopf = kern::portal::KEIN_KNOPF;
  Com<ICoreWebView2> web;
  HWND haupt = nullptr;
  mit_portal([&](Portal& p) {
    knopf = knopf_bei(p, x, y);
    if (knopf == kern::portal::KEIN_KNOPF) return;
    p.regeln.nutzer_handelt();
    web = p.web;
    haupt = p.haupt;
  });
  switch (knopf) {
    case kern::portal::Zurueck:
      if (web) (void)web->GoBack();
      break;
    case kern::portal::Vor:
      if (web) (void)web->GoForward();
      break;
    case kern::portal::NeuLaden:
      if (web) (void)web->Reload();
      break;
    case kern::portal::AktionKnopf:
      // Posted, not sent: the click returns at once and the message is handled later from the
      // queue.
      PostMessageW(haupt, app::MELDUNG_AUFTRAG, app::AUFTRAG_NOTIZ_ODER_START, 0);
      break;
    default:
      return;
  }
}

// The exchange stores the new button and yields the old one, so only a change repaints: Zurueck to
// Vor does, a further move within Vor does not.
void schweben(HWND f, std::uint8_t knopf) {
  bool neu = false;
  mit_portal([&](Portal& p) { neu = std::exchange(p.hover, knopf) != knopf; });
  if (!neu) return;
  if (knopf != kern::portal::KEIN_KNOPF) {
    // Windows drops a TME_LEAVE request once it has delivered WM_MOUSELEAVE, so each newly entered
    // button asks again.
    TRACKMOUSEEVENT t{sizeof(t), TME_LEAVE, f, 0};
    TrackMouseEvent(&t);
  }
  leiste_neu_malen(f);
}

}  // namespace

LRESULT CALLBACK portal_proc(HWND f, UINT meldung, WPARAM w, LPARAM l) {
  switch (meldung) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint and EndPaint stand outside the lambda because they validate the update region;
      // without them WM_PAINT would keep coming.
      HDC dc = BeginPaint(f, &ps);
      mit_portal([&](Portal& p) { malen(dc, p); });
      EndPaint(f, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      // Nonzero claims the background is erased, which avoids a flash before WM_PAINT.
      return 1;
    case WM_SIZE: {
      web_groesse(f);
      if (auto c = controller()) (void)c->put_IsVisible(w == SIZE_MINIMIZED ? FALSE : TRUE);
      leiste_neu_malen(f);
      return 0;
    }
    case WM_MOVE:
    case WM_MOVING:
      if (auto c = controller()) (void)c->NotifyParentWindowPositionChanged();
      break;
    case WM_SETFOCUS:
      if (auto c = controller()) (void)c->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
      return 0;
    case WM_GETMINMAXINFO: {
      const auto kleinst = kern::portal::mindestgroesse(GetDpiForWindow(f));
      auto* info = reinterpret_cast<MINMAXINFO*>(l);
      info->ptMinTrackSize = {kleinst.breite, kleinst.hoehe};
      return 0;
    }
    case WM_MOUSEMOVE: {
      std::uint8_t knopf = kern::portal::KEIN_KNOPF;
      mit_portal([&](Portal& p) { knopf = knopf_bei(p, GET_X_LPARAM(l), GET_Y_LPARAM(l)); });
      schweben(f, knopf);
      return 0;
    }
    case WM_MOUSELEAVE:
      schweben(f, kern::portal::KEIN_KNOPF);
      return 0;
    case WM_LBUTTONUP:
      klick(GET_X_LPARAM(l), GET_Y_LPARAM(l));
      return 0;
    case WM_DPICHANGED: {
      if (const auto* vorschlag = reinterpret_cast<const RECT*>(l)) {
        // SetWindowPos sends WM_SIZE before it returns when the size changes, so the new DPI must
        // be stored first.
        mit_portal([&](Portal& p) { dpi_setzen(p, HIWORD(w)); });
        SetWindowPos(f, nullptr, vorschlag->left, vorschlag->top, vorschlag->right - vorschlag->left,
                     vorschlag->bottom - vorschlag->top, SWP_NOZORDER | SWP_NOACTIVATE);
        web_groesse(f);
        leiste_neu_malen(f);
      }
      return 0;
    }
    case WM_DESTROY: {
      Fach& fach = P();
      // Only the window the slot belongs to may empty it.
      if (!fach.portal || fach.portal->fenster != f) break;
      // The slot is emptied before Close, so a message arriving during Close finds no portal.
      std::optional<Portal> weg = std::exchange(fach.portal, std::nullopt);
      // Closing ends the browser processes and drops every handler; the profile stays.
      if (weg->controller) (void)weg->controller->Close();
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(f, meldung, w, l);
}

}  // namespace win::portal
