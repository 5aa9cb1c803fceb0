#pragma once
// The floating bar: a small always-on-top window with the level meter, the running time and the
// pause and stop buttons while a recording runs. It never takes the focus from the meeting window
// and never acts on the recording itself: its buttons and moves are posted to the main window,
// which runs the tray menu's commands. What it shows and where things lie come from
// `kern::leiste`; this layer paints, routes messages and calls it.
//
// UI thread only: the window, its state and every call below belong to the thread that shows it.

#include <windows.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "kern/einstellungen.hpp"
#include "kern/leiste/anzeige.hpp"
#include "kern/leiste/geometrie.hpp"
#include "kern/spur/sitzung.hpp"

namespace win::leiste {

inline constexpr const wchar_t* KLASSE = L"TandorelLeiste";
inline constexpr const wchar_t* TITEL = L"Tandorel";

// The tick that reads the recording and repaints.
inline constexpr UINT_PTR TAKT = 1;
inline constexpr UINT TAKT_MS = 50;

// Tools of the tooltip control.
inline constexpr UINT_PTR TIPP_PAUSE = 0;
inline constexpr UINT_PTR TIPP_STOPP = 1;
inline constexpr UINT_PTR TIPP_WARNUNG = 2;

// wParam of MELDUNG_LEISTE_BEFEHL.
inline constexpr WPARAM BEFEHL_PAUSE = 0;
inline constexpr WPARAM BEFEHL_STOPP = 1;

struct SchriftWeg {
  void operator()(HFONT f) const { DeleteObject(f); }
};
struct SymbolWeg {
  void operator()(HICON s) const { DestroyIcon(s); }
};
using Schrift = std::unique_ptr<std::remove_pointer_t<HFONT>, SchriftWeg>;
using Symbol = std::unique_ptr<std::remove_pointer_t<HICON>, SymbolWeg>;

// A drag of the bar in progress, in screen coordinates.
struct Ziehen {
  POINT zeiger_anfang{};
  POINT fenster_anfang{};
  bool bewegt = false;
};

// The shown bar.
struct Zustand {
  // Meter history, the title last set, which text the pause button's tooltip shows, the warning.
  kern::leiste::Leistenstand stand;
  // The running time of the last tick, as painted.
  std::string zeit;
  std::shared_ptr<kern::spur::Sitzung> sitzung;
  HWND fenster = nullptr;
  // Owned by the bar: it goes with the window.
  HWND tipps = nullptr;
  // At the window's current DPI, like the font and the icon.
  kern::leiste::Masse masse;
  Schrift schrift;
  Symbol symbol;
  // Fixed when the bar is shown.
  bool hell = false;
  std::optional<Ziehen> ziehen;
};

// The UI thread's bar; empty while hidden.
extern thread_local std::optional<Zustand> LEISTE;
// Where the bar posts its commands and moves; set by every `zeigen`.
extern std::atomic<HWND> HAUPTFENSTER;

// Shows the bar for the recording, at the stored position when that lies on a monitor, else at the
// top centre of the primary one. Already shown, it only turns to the new recording and starts its
// meter flat. A bar that cannot be created is logged and left out.
void zeigen(HWND haupt, std::shared_ptr<kern::spur::Sitzung> sitzung, std::optional<kern::einstellungen::LeisteOrt> ort,
            bool hell);
// Hides and destroys the bar if it is shown, releasing its `Sitzung`.
void verbergen();

// One tick with a reading of the recording: the timer passes `kern::leiste::ablesen`'s. Updates
// the title and tooltips that changed and repaints. Does nothing while hidden.
void takt(const kern::leiste::Ablesung& ablesung);

LRESULT CALLBACK leiste_proc(HWND fenster, UINT meldung, WPARAM w, LPARAM l);

// EnumDisplayMonitors callback: appends the monitor's work area, effective DPI (96 when it cannot
// be read) and primary flag to the std::vector<kern::leiste::Bildschirm> that `liste` points to.
BOOL CALLBACK bildschirm_sammeln(HMONITOR monitor, HDC, LPRECT, LPARAM liste);
// Every monitor, in the system's order.
std::vector<kern::leiste::Bildschirm> bildschirme();

// Adds (TTM_ADDTOOLW), retexts (TTM_UPDATETIPTEXTW), moves (TTM_NEWTOOLRECTW) or removes
// (TTM_DELTOOLW) one tool over `bereich` of the bar's client area. Nothing without a tooltip control.
void tipp_setzen(HWND tipps, HWND fenster, UINT_PTR id, const kern::leiste::Rechteck& bereich, std::string_view text,
                 UINT meldung);

}  // namespace win::leiste
