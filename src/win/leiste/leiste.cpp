// Showing and hiding the bar, its tick, the monitors and the tooltips.

#include "win/leiste/leiste.hpp"

#include <windows.h>
#include <commctrl.h>
#include <dwmapi.h>
#include <shellscalingapi.h>

#include <utility>

#include "kern/protokoll.hpp"
#include "kern/texte.hpp"
#include "win/app/app.hpp"
#include "win/gemeinsam/dwm_fehlend.hpp"
#include "win/gemeinsam/text.hpp"
#include "win/leiste/innen.hpp"
#include "win/uhr.hpp"

namespace win::leiste {

// Belongs to the thread that shows the bar; on another thread `takt` and `verbergen` find it empty
// and return.
thread_local std::optional<Zustand> LEISTE;
std::atomic<HWND> HAUPTFENSTER{nullptr};

namespace {

using kern::texte::T;

// Wide enough for the longest warning line at 96 DPI; several causes stand one per line.
constexpr std::int32_t TIPP_BREITE = 320;

void klasse_anmelden() {
  WNDCLASSW klasse{};
  klasse.lpfnWndProc = leiste_proc;
  klasse.hInstance = GetModuleHandleW(nullptr);
  klasse.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  klasse.lpszClassName = KLASSE;
  // Registered once per process; a failure shows when the window cannot be created.
  RegisterClassW(&klasse);
  // The tooltip control belongs to this group and must be registered before `tipps_anlegen`
  // creates one.
  INITCOMMONCONTROLSEX steuer{sizeof(steuer), ICC_BAR_CLASSES};
  InitCommonControlsEx(&steuer);
}

Schrift schrift_anlegen(const kern::leiste::Masse& m) {
  return Schrift(CreateFontW(m.schrift_hoehe, 0, 0, 0, FW_SEMIBOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, FF_SWISS, L"Segoe UI"));
}

Symbol symbol_anlegen(const kern::leiste::Masse& m) {
  HICON s = app::symbol(app::SYMBOL_PROGRAMM, m.symbol_groesse);
  // Without our icon the system's stands in; that one is shared, so the bar keeps a copy it may destroy.
  if (s && s == LoadIconW(nullptr, IDI_APPLICATION)) s = CopyIcon(s);
  return Symbol(s);
}

bool warnung_gezeigt(const Zustand& z) { return !z.stand.warnung.empty(); }

// Adds the areas for pause and stop only; the one for the warning comes and goes in `takt`. If the
// control cannot be made, `tipps` stays null and `tipp_setzen` does nothing.
void tipps_anlegen(Zustand& z) {
  z.tipps = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, z.fenster, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
  if (!z.tipps) return;
  // Setting a width also lets the control break lines. The 320 units are scaled to the DPI: 480
  // pixels at 144.
  SendMessageW(z.tipps, TTM_SETMAXTIPWIDTH, 0, TIPP_BREITE * static_cast<LPARAM>(z.masse.dpi) / 96);
  tipp_setzen(z.tipps, z.fenster, TIPP_PAUSE, z.masse.tipp_pause, z.stand.erster_tipp(), TTM_ADDTOOLW);
  tipp_setzen(z.tipps, z.fenster, TIPP_STOPP, z.masse.tipp_stopp, kern::texte::t(T::AufnahmeBeenden), TTM_ADDTOOLW);
}

void ecken_runden(HWND fenster) {
  const DWORD ecken = dwm::DWMWCP_ROUND;
  // Systems that do not know this attribute return an error, which is ignored; the corners then
  // stay square.
  DwmSetWindowAttribute(fenster, dwm::DWMWA_WINDOW_CORNER_PREFERENCE, &ecken, sizeof(ecken));
}

}  // namespace

void zeigen(HWND haupt, std::shared_ptr<kern::spur::Sitzung> sitzung, std::optional<kern::einstellungen::LeisteOrt> ort,
            bool hell) {
  HAUPTFENSTER.store(haupt);
  // A bar already showing keeps its window, place and colours and only changes to the new session;
  // `ort` and `hell` have no effect then.
  if (LEISTE) {
    LEISTE->sitzung = std::move(sitzung);
    LEISTE->stand.neue_aufnahme();
    InvalidateRect(LEISTE->fenster, nullptr, FALSE);
    return;
  }
  klasse_anmelden();
  const kern::leiste::Platz platz = kern::leiste::platz_waehlen(bildschirme(), ort);
  Zustand z;
  z.masse = kern::leiste::masse(platz.dpi);
  // NOACTIVATE leaves the keyboard focus with the user's program when the bar is clicked, and
  // TOOLWINDOW keeps it out of the taskbar and Alt+Tab.
  z.fenster = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, KLASSE, TITEL, WS_POPUP, platz.x,
                              platz.y, z.masse.breite, z.masse.hoehe, nullptr, nullptr, GetModuleHandleW(nullptr),
                              nullptr);
  if (!z.fenster) {
    kern::protokoll::schreibe("Schwebende Leiste ließ sich nicht anlegen");
    return;
  }
  // The system may place the window on a monitor of another DPI than the one it was sized for.
  if (const UINT eigen = GetDpiForWindow(z.fenster); eigen != 0 && eigen != z.masse.dpi) {
    // Done before tooltips, font and icon are made, since all three take their sizes from
    // `z.masse`.
    z.masse = kern::leiste::masse(eigen);
    SetWindowPos(z.fenster, nullptr, 0, 0, z.masse.breite, z.masse.hoehe,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ecken_runden(z.fenster);
  z.sitzung = std::move(sitzung);
  z.hell = hell;
  tipps_anlegen(z);
  z.schrift = schrift_anlegen(z.masse);
  z.symbol = symbol_anlegen(z.masse);
  // Copied out because `z` is moved from in the next step.
  HWND fenster = z.fenster;
  // Has to be filled before `takt`, which returns at once without a bar.
  LEISTE = std::move(z);
  // The first paint already shows the time and the title, not a blank before the first tick.
  takt(kern::leiste::ablesen(*LEISTE->sitzung, uhr::jetzt()));
  ShowWindow(fenster, SW_SHOWNOACTIVATE);
  SetTimer(fenster, TAKT, TAKT_MS, nullptr);
}

void verbergen() {
  if (!LEISTE) return;
  // Moving the state out first means that messages sent during DestroyWindow find no bar. Font and
  // icon live on in the local `z` until the window is gone.
  Zustand z = std::move(*LEISTE);
  LEISTE.reset();
  KillTimer(z.fenster, TAKT);
  // The tooltip control is owned by the bar and goes with it.
  DestroyWindow(z.fenster);
}

void takt(const kern::leiste::Ablesung& ablesung) {
  if (!LEISTE) return;
  Zustand& z = *LEISTE;
  // Must be read before `stand.takt` replaces the warning; the choice of message below compares
  // the state before and after.
  const bool warnung_vorher = warnung_gezeigt(z);
  const kern::leiste::Aenderung aenderung = z.stand.takt(ablesung);
  z.zeit = kern::texte::laufzeit_ms(ablesung.ms);
  if (aenderung.erster_tipp)
    tipp_setzen(z.tipps, z.fenster, TIPP_PAUSE, z.masse.tipp_pause, z.stand.erster_tipp(), TTM_UPDATETIPTEXTW);
  if (aenderung.titel) SetWindowTextW(z.fenster, text::breit(z.stand.titel).c_str());
  if (aenderung.warnung) {
    // From no warning to one the area is added, from one text to another only the text changes,
    // and from a warning to none the area is deleted.
    const UINT meldung = !warnung_gezeigt(z) ? TTM_DELTOOLW : warnung_vorher ? TTM_UPDATETIPTEXTW : TTM_ADDTOOLW;
    tipp_setzen(z.tipps, z.fenster, TIPP_WARNUNG, z.masse.tipp_warnung, z.stand.warnung, meldung);
  }
  // Repaints on each tick, because the running time changes even when nothing else does. FALSE
  // skips erasing the background.
  InvalidateRect(z.fenster, nullptr, FALSE);
}

void dpi_wechseln(Zustand& z, std::uint32_t dpi, const RECT& vorschlag) {
  // Replaced first: font, icon and tooltip areas below are all derived from the new measures.
  z.masse = kern::leiste::masse(dpi);
  SetWindowPos(z.fenster, nullptr, vorschlag.left, vorschlag.top, vorschlag.right - vorschlag.left,
               vorschlag.bottom - vorschlag.top, SWP_NOZORDER | SWP_NOACTIVATE);
  // Keep the old font or icon when a new one cannot be made.
  if (Schrift s = schrift_anlegen(z.masse)) z.schrift = std::move(s);
  if (Symbol s = symbol_anlegen(z.masse)) z.symbol = std::move(s);
  tipp_setzen(z.tipps, z.fenster, TIPP_PAUSE, z.masse.tipp_pause, z.stand.erster_tipp(), TTM_NEWTOOLRECTW);
  tipp_setzen(z.tipps, z.fenster, TIPP_STOPP, z.masse.tipp_stopp, kern::texte::t(T::AufnahmeBeenden),
              TTM_NEWTOOLRECTW);
  // Without a warning its area is not registered, so there is nothing to move; `takt` adds it
  // later with the measures then valid.
  if (warnung_gezeigt(z))
    tipp_setzen(z.tipps, z.fenster, TIPP_WARNUNG, z.masse.tipp_warnung, z.stand.warnung, TTM_NEWTOOLRECTW);
  SendMessageW(z.tipps, TTM_SETMAXTIPWIDTH, 0, TIPP_BREITE * static_cast<LPARAM>(dpi) / 96);
  InvalidateRect(z.fenster, nullptr, FALSE);
}

BOOL CALLBACK bildschirm_sammeln(HMONITOR monitor, HDC, LPRECT, LPARAM liste) {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  // TRUE goes on to the next monitor; FALSE would end the enumeration and lose the remaining ones.
  if (!GetMonitorInfoW(monitor, &info)) return TRUE;
  kern::leiste::Bildschirm b;
  b.arbeitsbereich = {info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
  b.primaer = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
  UINT dpi_x = 0;
  UINT dpi_y = 0;
  // If the query fails, the entry keeps the DPI a new `Bildschirm` starts with.
  if (SUCCEEDED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y)) && dpi_x != 0) b.dpi = dpi_x;
  reinterpret_cast<std::vector<kern::leiste::Bildschirm>*>(liste)->push_back(b);
  return TRUE;
}

std::vector<kern::leiste::Bildschirm> bildschirme() {
  std::vector<kern::leiste::Bildschirm> liste;
  // The callback runs before this call returns, so passing the address of the local list is sound.
  EnumDisplayMonitors(nullptr, nullptr, bildschirm_sammeln, reinterpret_cast<LPARAM>(&liste));
  return liste;
}

void tipp_setzen(HWND tipps, HWND fenster, UINT_PTR id, const kern::leiste::Rechteck& bereich, std::string_view inhalt,
                 UINT meldung) {
  if (!tipps) return;
  // A named, writable copy, because `lpszText` is not const and the text must last until
  // SendMessageW returns.
  std::wstring breit = text::breit(inhalt);
  TOOLINFOW tool{};
  // Without the reserved field: understood by every version of the common controls.
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  // Lets the control follow the bar's mouse messages itself, so the window procedure need not
  // relay them.
  tool.uFlags = TTF_SUBCLASS;
  tool.hwnd = fenster;
  // Window and id together name the area, so updates, moves and deletes must use the id it was
  // added with.
  tool.uId = id;
  tool.rect = als_rect(bereich);
  tool.lpszText = breit.data();
  SendMessageW(tipps, meldung, 0, reinterpret_cast<LPARAM>(&tool));
}

}  // namespace win::leiste
