#pragma once
// A desktop for the bar's tests: a stand-in main window that keeps what the bar posts to it, a
// meeting window that holds the focus, real mouse input through the system, what a window paints
// (WM_PRINTCLIENT into a bitmap), and screenshots of the private X display as test artefacts.

#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "kern/leiste/geometrie.hpp"
#include "tests/gemeinsam/warten.hpp"
#include "tests/win/tonserver.hpp"
#include "win/app/app.hpp"

#ifndef TANDOREL_ARTEFAKTE
#define TANDOREL_ARTEFAKTE ""
#endif

namespace test::fenster {

inline void pumpen() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

// The bar's timer and paints only run while this thread handles its messages.
template <class F>
bool bis_gepumpt(F&& bedingung, std::chrono::milliseconds frist = std::chrono::seconds(10)) {
  return test::bis(
      [&] {
        pumpen();
        return bedingung();
      },
      frist);
}

// For checks that something does not happen (the title stands still while paused).
inline void pumpen_fuer(std::chrono::milliseconds dauer) {
  (void)bis_gepumpt([] { return false; }, dauer);
}

struct Post {
  UINT meldung = 0;
  WPARAM w = 0;
  LPARAM l = 0;
};

class Schreibtisch {
 public:
  Schreibtisch() = default;
  Schreibtisch(const Schreibtisch&) = delete;
  Schreibtisch& operator=(const Schreibtisch&) = delete;
  ~Schreibtisch() { abbauen(); }

  void aufbauen() {
    klassen_anmelden();
    haupt = CreateWindowExW(0, HAUPT_KLASSE, L"Probe", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr),
                            this);
    ASSERT_NE(haupt, nullptr);
    besprechung = besprechung_fuer_alle();
    ASSERT_NE(besprechung, nullptr);
    SetForegroundWindow(besprechung);
    SetFocus(besprechung);
    ASSERT_TRUE(bis_gepumpt([&] { return GetForegroundWindow() == besprechung; }));
  }
  void abbauen() {
    if (haupt) DestroyWindow(std::exchange(haupt, nullptr));
  }

  std::vector<WPARAM> befehle() const {
    std::vector<WPARAM> liste;
    for (const Post& p : posten)
      if (p.meldung == win::app::MELDUNG_LEISTE_BEFEHL) liste.push_back(p.w);
    return liste;
  }
  // As the main window reads them: signed 32-bit x and y.
  std::vector<std::pair<LONG, LONG>> orte() const {
    std::vector<std::pair<LONG, LONG>> liste;
    for (const Post& p : posten)
      if (p.meldung == win::app::MELDUNG_LEISTE_ORT)
        liste.emplace_back(static_cast<std::int32_t>(p.w), static_cast<std::int32_t>(p.l));
    return liste;
  }

  HWND haupt = nullptr;
  HWND besprechung = nullptr;
  std::vector<Post> posten;

 private:
  static constexpr const wchar_t* HAUPT_KLASSE = L"TandorelProbeHaupt";
  static constexpr const wchar_t* BESPRECHUNG_KLASSE = L"TandorelProbeBesprechung";

  static LRESULT CALLBACK haupt_proc(HWND f, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_NCCREATE)
      SetWindowLongPtrW(f, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<const CREATESTRUCTW*>(l)->lpCreateParams));
    if (m == win::app::MELDUNG_LEISTE_BEFEHL || m == win::app::MELDUNG_LEISTE_ORT) {
      if (auto* s = reinterpret_cast<Schreibtisch*>(GetWindowLongPtrW(f, GWLP_USERDATA))) s->posten.push_back({m, w, l});
      return 0;
    }
    return DefWindowProcW(f, m, w, l);
  }

  // One for the whole test run: under Wine every hiding of the focused window waits two seconds
  // for the X server's answer.
  static HWND besprechung_fuer_alle() {
    static const HWND f = CreateWindowExW(0, BESPRECHUNG_KLASSE, L"Besprechung", WS_POPUP | WS_VISIBLE, 80, 360, 480,
                                          320, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    return f;
  }

  static void klassen_anmelden() {
    static const bool angemeldet = [] {
      WNDCLASSW k{};
      k.lpfnWndProc = haupt_proc;
      k.hInstance = GetModuleHandleW(nullptr);
      k.lpszClassName = HAUPT_KLASSE;
      RegisterClassW(&k);
      k.lpfnWndProc = DefWindowProcW;
      k.lpszClassName = BESPRECHUNG_KLASSE;
      k.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
      RegisterClassW(&k);
      return true;
    }();
    (void)angemeldet;
  }
};

inline std::wstring titel(HWND f) {
  wchar_t puffer[256] = {};
  GetWindowTextW(f, puffer, 256);
  return puffer;
}

inline std::wstring klasse(HWND f) {
  wchar_t puffer[256] = {};
  GetClassNameW(f, puffer, 256);
  return puffer;
}

inline TOOLINFOW werkzeug(HWND fenster, UINT_PTR id) {
  TOOLINFOW t{};
  t.cbSize = TTTOOLINFOW_V2_SIZE;
  t.hwnd = fenster;
  t.uId = id;
  return t;
}

// Empty when the tool does not exist.
inline std::wstring tipptext(HWND tipps, HWND fenster, UINT_PTR id) {
  wchar_t puffer[512] = {};
  TOOLINFOW t = werkzeug(fenster, id);
  t.lpszText = puffer;
  if (!SendMessageW(tipps, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&t))) return {};
  SendMessageW(tipps, TTM_GETTEXTW, 512, reinterpret_cast<LPARAM>(&t));
  return puffer;
}

inline kern::leiste::Rechteck tipprect(HWND tipps, HWND fenster, UINT_PTR id) {
  TOOLINFOW t = werkzeug(fenster, id);
  if (!SendMessageW(tipps, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&t))) return {};
  return {t.rect.left, t.rect.top, t.rect.right, t.rect.bottom};
}

inline COLORREF farbe(const kern::leiste::Rgb& f) { return RGB(f.rot, f.gruen, f.blau); }

// What the window paints of its client area, as the bar's own paint would put it on the screen.
class Bild {
 public:
  explicit Bild(HWND f) {
    RECT r{};
    GetClientRect(f, &r);
    breite_ = r.right;
    hoehe_ = r.bottom;
    HDC schirm = GetDC(f);
    dc_ = CreateCompatibleDC(schirm);
    bild_ = CreateCompatibleBitmap(schirm, breite_, hoehe_);
    ReleaseDC(f, schirm);
    alt_ = SelectObject(dc_, bild_);
    SendMessageW(f, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc_), PRF_CLIENT);
  }
  ~Bild() {
    SelectObject(dc_, alt_);
    DeleteObject(bild_);
    DeleteDC(dc_);
  }
  Bild(const Bild&) = delete;
  Bild& operator=(const Bild&) = delete;

  COLORREF pixel(int x, int y) const { return GetPixel(dc_, x, y); }
  int breite() const { return breite_; }

 private:
  int breite_ = 0;
  int hoehe_ = 0;
  HDC dc_ = nullptr;
  HBITMAP bild_ = nullptr;
  HGDIOBJ alt_ = nullptr;
};

inline INPUT maus(DWORD flaggen, POINT ziel = {}) {
  INPUT e{};
  e.type = INPUT_MOUSE;
  e.mi.dwFlags = flaggen;
  if (flaggen & MOUSEEVENTF_ABSOLUTE) {
    // 0..65535 over the primary screen, rounded so that it maps back onto the pixel.
    const LONG breite = GetSystemMetrics(SM_CXSCREEN);
    const LONG hoehe = GetSystemMetrics(SM_CYSCREEN);
    e.mi.dx = (ziel.x * 65'536 + breite / 2) / breite;
    e.mi.dy = (ziel.y * 65'536 + hoehe / 2) / hoehe;
  }
  return e;
}

// A left click at a screen point, through the system's input queue like a real mouse.
inline void klicken(POINT p) {
  SetCursorPos(p.x, p.y);
  INPUT e[] = {maus(MOUSEEVENTF_LEFTDOWN), maus(MOUSEEVENTF_LEFTUP)};
  SendInput(2, e, sizeof(INPUT));
}

// The window grabbed at `start` (a screen point), moved by `weg` in a few steps and released.
// Each step waits until the window followed: the system picks the receiver of a mouse message
// when it queues it, so a move queued before the press was handled would miss the capture.
inline void ziehen(HWND f, POINT start, POINT weg) {
  RECT anfang{};
  GetWindowRect(f, &anfang);
  SetCursorPos(start.x, start.y);
  INPUT druck = maus(MOUSEEVENTF_LEFTDOWN);
  SendInput(1, &druck, sizeof(INPUT));
  ASSERT_TRUE(bis_gepumpt([&] { return GetCapture() == f; }));
  constexpr int SCHRITTE = 6;
  for (int i = 1; i <= SCHRITTE; ++i) {
    const POINT d{weg.x * i / SCHRITTE, weg.y * i / SCHRITTE};
    INPUT schritt = maus(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, {start.x + d.x, start.y + d.y});
    SendInput(1, &schritt, sizeof(INPUT));
    // Absolute positions may land a pixel off.
    ASSERT_TRUE(bis_gepumpt([&] {
      RECT r{};
      GetWindowRect(f, &r);
      return std::abs(r.left - anfang.left - d.x) <= 1 && std::abs(r.top - anfang.top - d.y) <= 1;
    })) << "step " << i;
  }
  INPUT los = maus(MOUSEEVENTF_LEFTUP);
  SendInput(1, &los, sizeof(INPUT));
}

// The screen around the window into build/windows/artefakte/<name>, for a person to look at;
// never compared. Needs the runner of host commands beside the sound server, else skipped.
inline void bildschirmfoto(HWND f, const std::string& name) {
  if (ohne_tonserver() || std::string(TANDOREL_ARTEFAKTE).empty()) {
    std::printf("Bildschirmfoto %s übersprungen: kein Läufer für Befehle auf dem Rechner\n", name.c_str());
    return;
  }
  RedrawWindow(f, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  GdiFlush();
  // Wine hands the window's pixels to the X server shortly after the paint.
  pumpen_fuer(std::chrono::milliseconds(300));
  RECT r{};
  GetWindowRect(f, &r);
  constexpr LONG RAND = 16;
  const LONG links = std::max<LONG>(0, r.left - RAND);
  const LONG oben = std::max<LONG>(0, r.top - RAND);
  const std::string ordner = TANDOREL_ARTEFAKTE;
  const std::string befehl = "mkdir -p '" + ordner + "' && import -window root -crop " +
                             std::to_string(r.right - r.left + 2 * RAND) + "x" +
                             std::to_string(r.bottom - r.top + 2 * RAND) + "+" + std::to_string(links) + "+" +
                             std::to_string(oben) + " +repage '" + ordner + "/" + name + "'";
  const auto e = host(befehl, std::chrono::seconds(30));
  ASSERT_TRUE(e.has_value()) << befehl;
  EXPECT_EQ(e->code, 0) << befehl << "\n" << e->ausgabe;
}

}  // namespace test::fenster
