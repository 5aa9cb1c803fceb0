/*
 * Turns layout descriptions from kern::oberflaeche into native windows with child controls. The
 * common path is bauen: it creates a hidden window, hands the layout two callbacks that measure
 * text on it, creates a control for each returned element, then sets the final height and shows
 * the result. The four functions at the end differ in the form kind and the layout they pass.
 * Afterwards the helpers reach controls by id, while form_proc posts commands and close requests
 * to the main window. Controls only borrow their fonts, so the Schriften fonts must outlive the
 * windows.
 */
#include "win/fenster/fenster.hpp"

#include <cmath>
#include <functional>
#include <vector>

#include "kern/oberflaeche/masse.hpp"
#include "kern/texte.hpp"
#include "win/app/app.hpp"
#include "win/gemeinsam/text.hpp"

namespace win::fenster {

namespace o = kern::oberflaeche;

namespace {

constexpr DWORD STIL = WS_CAPTION | WS_SYSMENU;
constexpr DWORD STIL_EX = WS_EX_DLGMODALFRAME;

HFONT schrift_machen(o::Schrift art, float s, int gewicht) {
  // The enum value is the table index, so SCHRIFT_PUNKTE must keep the order of o::Schrift.
  const double punkte = o::SCHRIFT_PUNKTE[static_cast<std::size_t>(art)];
  return CreateFontW(o::schrift_hoehe(punkte, s), 0, 0, 0, gewicht, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, FF_SWISS, L"Segoe UI");
}

void klasse_anmelden() {
  // The static local makes the registration run once per process, however many windows are
  // created. A class that already exists counts as registered.
  static const bool angemeldet = [] {
    WNDCLASSEXW k{};
    k.cbSize = sizeof(k);
    k.lpfnWndProc = form_proc;
    k.hInstance = GetModuleHandleW(nullptr);
    k.hIcon = app::symbol(app::SYMBOL_PROGRAMM, 32);
    k.hIconSm = app::symbol(app::SYMBOL_PROGRAMM, 16);
    k.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // Win32 expects a system colour index plus one here. It is the same colour that form_proc
    // returns for static controls.
    k.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    k.lpszClassName = KLASSE;
    return RegisterClassExW(&k) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  (void)angemeldet;
}

o::Rechteck arbeitsbereich(HMONITOR monitor) {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  // Without a usable monitor the whole primary screen stands in, taskbar included. cbSize has to
  // be set before the call, or GetMonitorInfoW fails.
  if (!monitor || !GetMonitorInfoW(monitor, &info))
    return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  return {info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
}

struct Stil {
  const wchar_t* klasse;
  DWORD stil;
};
// Maps an element kind to its window class and style bits; Bau::element adds WS_CHILD and
// WS_VISIBLE. SS_NOPREFIX shows an ampersand as it is, in step with DT_NOPREFIX in messen.
Stil stil(o::Art art) {
  switch (art) {
    case o::Art::Text:
      return {L"STATIC", SS_NOPREFIX};
    case o::Art::TextMitte:
      return {L"STATIC", SS_NOPREFIX | SS_CENTER};
    case o::Art::Feld:
      return {L"EDIT", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL};
    case o::Art::Lesefeld:
      // Without ES_AUTOHSCROLL a multiline edit wraps its text at the border.
      return {L"EDIT", WS_BORDER | WS_TABSTOP | ES_READONLY | ES_MULTILINE};
    case o::Art::Knopf:
      return {L"BUTTON", WS_TABSTOP};
    case o::Art::Standardknopf:
      return {L"BUTTON", WS_TABSTOP | BS_DEFPUSHBUTTON};
    case o::Art::Haken:
      // BS_AUTOCHECKBOX toggles the tick on a click by itself, so no handler has to. Long labels
      // wrap and start at the top beside the box.
      return {L"BUTTON", WS_TABSTOP | BS_MULTILINE | BS_TOP | BS_AUTOCHECKBOX};
    case o::Art::Liste:
      return {L"COMBOBOX", WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST};
  }
  return {L"STATIC", SS_NOPREFIX};
}

void anlegen(HWND fenster, const Schriften& schriften, const o::Element& e) {
  const Stil st = stil(e.art);
  // A list gets no window text; its content comes from the entries added below.
  HWND s = Bau::element(fenster, st.klasse, e.art == o::Art::Liste ? std::string_view() : e.text, st.stil, e.x, e.y,
                        e.breite, e.hoehe, e.id, schriften.schrift(e.schrift));
  if (!s) return;
  // A limit of 0 or less leaves the control's own default in place.
  if (e.grenze > 0) SendMessageW(s, EM_LIMITTEXT, e.grenze, 0);
  if (e.art == o::Art::Liste) {
    for (const std::string& eintrag : e.eintraege)
      SendMessageW(s, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text::breit(eintrag).c_str()));
    SendMessageW(s, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(e.liste_breite), 0);
    // Selecting -1 clears the selection, so a list without a choice starts blank. The entries must
    // be added first, since an index beyond them selects nothing.
    SendMessageW(s, CB_SETCURSEL, e.auswahl ? static_cast<WPARAM>(*e.auswahl) : static_cast<WPARAM>(-1), 0);
  }
  if (e.art == o::Art::Haken) SendMessageW(s, BM_SETCHECK, e.angehakt ? BST_CHECKED : BST_UNCHECKED, 0);
  if (!e.aktiv) EnableWindow(s, FALSE);
}

// Creates the window, lets the layout measure on it, creates the controls and shows it.
HWND bauen(const Schriften& schriften, o::Formart art, const std::function<o::Form(const o::Messung&)>& layout) {
  const o::Kopf k = o::kopf(art);
  // The starting height is provisional: the real one is known only after the layout has measured
  // its texts on this window.
  HWND fenster = fenster_anlegen(kern::texte::t(k.titel), k.breite, k.anfangshoehe, schriften.s);
  if (!fenster) return nullptr;
  // fenster_anlegen creates every window topmost, so forms that should not stay on top are taken
  // out of that group here, without being moved or activated.
  if (!k.obenauf) SetWindowPos(fenster, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // Both callbacks capture by reference and are valid only while this function runs, so a layout
  // must not keep them.
  const o::Messung messung{
      [&](std::string_view t, o::Schrift s, int breite) {
        return Bau::hoehe(fenster, t, schriften.schrift(s), breite);
      },
      [&](std::string_view t, o::Schrift s) { return Bau::textbreite(fenster, t, schriften.schrift(s)); }};
  const o::Form form = layout(messung);
  for (const o::Element& e : form.elemente) anlegen(fenster, schriften, e);
  // The window becomes visible only here, when its controls already exist.
  hoehe_setzen(fenster, form.hoehe);
  return fenster;
}

// Measures without drawing: DT_CALCRECT only adjusts r, whose incoming width is the wrapping width
// under DT_WORDBREAK. Returns 0 when there is no device context, otherwise 1.
int messen(HWND fenster, std::string_view inhalt, HFONT schrift, RECT& r, UINT art) {
  HDC dc = GetDC(fenster);
  if (!dc) return 0;
  HGDIOBJ vorher = SelectObject(dc, schrift);
  const std::wstring breit = text::breit(inhalt);
  DrawTextW(dc, breit.c_str(), static_cast<int>(breit.size()), &r, DT_CALCRECT | DT_NOPREFIX | art);
  // The previous font goes back in before the device context is released, so the caller's font
  // does not stay selected in it.
  SelectObject(dc, vorher);
  ReleaseDC(fenster, dc);
  return 1;
}

}  // namespace

Schriften Schriften::fuer(UINT dpi) {
  Schriften s;
  s.dpi = dpi;
  s.s = o::skala(dpi);
  s.text = schrift_machen(o::Schrift::Text, s.s, FW_NORMAL);
  s.ueberschrift = schrift_machen(o::Schrift::Ueberschrift, s.s, FW_SEMIBOLD);
  s.code = schrift_machen(o::Schrift::Code, s.s, FW_SEMIBOLD);
  s.klein = schrift_machen(o::Schrift::Klein, s.s, FW_NORMAL);
  s.fett = schrift_machen(o::Schrift::Fett, s.s, FW_SEMIBOLD);
  return s;
}

HFONT Schriften::schrift(Schrift art) const {
  switch (art) {
    case Schrift::Text:
      return text;
    case Schrift::Ueberschrift:
      return ueberschrift;
    case Schrift::Code:
      return code;
    case Schrift::Klein:
      return klein;
    case Schrift::Fett:
      return fett;
  }
  return text;
}

const Schriften& aktuell(Schriften& schriften) {
  const UINT dpi = GetDpiForSystem();
  // The set is replaced in place, so a reference handed out earlier shows the new fonts too.
  if (!schriften.text || schriften.dpi != dpi) schriften = Schriften::fuer(dpi);
  return schriften;
}

HWND fenster_anlegen(std::string_view titel, int breite, int hoehe, float s) {
  klasse_anmelden();
  const double b = std::trunc(static_cast<double>(breite) * static_cast<double>(s));
  // A width of 401 at scale 1.25 gives 501.25 and is cut to 501. Values that are not finite, not
  // positive or at least a million become 0, which keeps the cast to LONG defined. The height is
  // taken as pixels and not scaled.
  RECT r{0, 0, std::isfinite(b) && b > 0 && b < 1e6 ? static_cast<LONG>(b) : 0, hoehe};
  // Grows the client rectangle by caption and frame. Left and top turn negative, so the outer size
  // is taken from differences.
  AdjustWindowRectEx(&r, STIL, FALSE, STIL_EX);
  const int aussen_b = r.right - r.left;
  const int aussen_h = r.bottom - r.top;
  POINT zeiger{};
  GetCursorPos(&zeiger);
  const o::Punkt ort =
      o::fenster_ort(arbeitsbereich(MonitorFromPoint(zeiger, MONITOR_DEFAULTTOPRIMARY)), aussen_b, aussen_h);
  return CreateWindowExW(WS_EX_TOPMOST | STIL_EX, KLASSE, text::breit(titel).c_str(), STIL, ort.x, ort.y, aussen_b,
                         aussen_h, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

int Bau::hoehe(HWND fenster, std::string_view inhalt, HFONT schrift, int breite) {
  // The fixed width makes the text wrap; the bottom edge then gives the height of all lines.
  RECT r{0, 0, breite, 0};
  if (!messen(fenster, inhalt, schrift, r, DT_WORDBREAK)) return 0;
  return r.bottom - r.top;
}

int Bau::textbreite(HWND fenster, std::string_view inhalt, HFONT schrift) {
  RECT r{0, 0, 0, 0};
  // DT_SINGLELINE ignores line breaks, so the result is the width of the whole text on one line.
  if (!messen(fenster, inhalt, schrift, r, DT_SINGLELINE)) return 0;
  return r.right - r.left;
}

HWND Bau::element(HWND eltern, const wchar_t* klasse, std::string_view inhalt, DWORD stil, int x, int y, int breite,
                  int hoehe, int steuer_id, HFONT schrift) {
  HWND s =
      CreateWindowExW(0, klasse, text::breit(inhalt).c_str(), stil | WS_CHILD | WS_VISIBLE, x, y, breite, hoehe, eltern,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(steuer_id)), GetModuleHandleW(nullptr), nullptr);
  if (s) SendMessageW(s, WM_SETFONT, reinterpret_cast<WPARAM>(schrift), TRUE);
  return s;
}

void hoehe_setzen(HWND fenster, int client_hoehe) {
  RECT client{};
  RECT aussen{};
  GetClientRect(fenster, &client);
  GetWindowRect(fenster, &aussen);
  // Frame height is outer minus client height: with 439 outside and 400 inside it is 39, so a
  // wanted client height of 300 gives 339.
  const int h = client_hoehe + ((aussen.bottom - aussen.top) - (client.bottom - client.top));
  // The new height may reach past the work area, so the top edge is decided again; left edge and
  // width stay.
  const int oben = o::oberkante(aussen.top, h, arbeitsbereich(MonitorFromWindow(fenster, MONITOR_DEFAULTTONEAREST)));
  SetWindowPos(fenster, nullptr, aussen.left, oben, aussen.right - aussen.left, h, SWP_NOZORDER);
  ShowWindow(fenster, SW_SHOW);
  SetForegroundWindow(fenster);
}

void text_setzen(HWND fenster, int steuer_id, std::string_view inhalt) {
  if (HWND s = GetDlgItem(fenster, steuer_id)) SetWindowTextW(s, text::breit(inhalt).c_str());
}

std::string text_lesen(HWND fenster, int steuer_id) {
  HWND s = GetDlgItem(fenster, steuer_id);
  if (!s) return {};
  const int n = GetWindowTextLengthW(s);
  if (n <= 0) return {};
  // The reported length excludes the terminating null, hence one more character.
  std::vector<wchar_t> puffer(static_cast<std::size_t>(n) + 1);
  const int gelesen = GetWindowTextW(s, puffer.data(), n + 1);
  // The reported length may exceed the real one, so the count actually copied decides.
  return text::schmal({puffer.data(), static_cast<std::size_t>(gelesen > 0 ? gelesen : 0)});
}

void aktiv_setzen(HWND fenster, int steuer_id, bool aktiv) {
  if (HWND s = GetDlgItem(fenster, steuer_id)) EnableWindow(s, aktiv);
}

bool haken_an(HWND fenster, int steuer_id) {
  HWND s = GetDlgItem(fenster, steuer_id);
  // A missing control reads as not ticked.
  return s && SendMessageW(s, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool angehakt(HWND fenster) { return haken_an(fenster, id::EINWILLIGUNG_HAKEN); }

void haken_setzen(HWND fenster, int steuer_id, bool an) {
  if (HWND s = GetDlgItem(fenster, steuer_id)) SendMessageW(s, BM_SETCHECK, an ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool feld_kappen(HWND fenster, int steuer_id, o::Feld feld) {
  const std::string inhalt = text_lesen(fenster, steuer_id);
  const std::string_view bleibt = o::gekuerzt(feld, inhalt);
  // Text that already fits is not written back, as that would move the caret and could raise
  // another change command.
  if (bleibt.size() == inhalt.size()) return false;
  text_setzen(fenster, steuer_id, bleibt);
  if (HWND s = GetDlgItem(fenster, steuer_id)) {
    const auto ende = static_cast<WPARAM>(GetWindowTextLengthW(s));
    // Equal start and end set the caret without selecting anything.
    SendMessageW(s, EM_SETSEL, ende, static_cast<LPARAM>(ende));
  }
  return true;
}

LRESULT CALLBACK form_proc(HWND fenster, UINT meldung, WPARAM w, LPARAM l) {
  switch (meldung) {
    case WM_CLOSE:
      // Returning without DefWindowProcW keeps the window open; destroying it is left to the
      // receiver.
      PostMessageW(app::HAUPT.load(), app::MELDUNG_FORMULAR_ZU, 0, reinterpret_cast<LPARAM>(fenster));
      return 0;
    case WM_COMMAND:
      // w keeps the control id and notification code, while the form's handle replaces the
      // control's. Posting returns at once, so the control may have changed by the time the
      // message is handled.
      PostMessageW(app::HAUPT.load(), app::MELDUNG_FORMULAR, w, reinterpret_cast<LPARAM>(fenster));
      return 0;
    case WM_NEXTDLGCTL: {
      // A field with several lines takes Tab itself and asks its window to move on, as in a dialog.
      HWND ziel = LOWORD(l) ? reinterpret_cast<HWND>(w) : GetNextDlgTabItem(fenster, GetFocus(), w != 0);
      if (ziel) SetFocus(ziel);
      return 0;
    }
    // Read-only and disabled edit fields send this message too, so they get the window colour like
    // labels. The brush belongs to the system and must not be deleted.
    case WM_CTLCOLORSTATIC:
      SetBkMode(reinterpret_cast<HDC>(w), TRANSPARENT);
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    default:
      return DefWindowProcW(fenster, meldung, w, l);
  }
}

// The layout runs before bauen returns, so capturing satz by reference is enough; the same holds
// for the three functions below.
HWND einwilligung(const Schriften& schriften, std::string_view satz) {
  return bauen(schriften, o::Formart::Einwilligung,
               [&](const o::Messung& m) { return o::einwilligung(schriften.s, m, satz); });
}

HWND notiz(const Schriften& schriften) {
  return bauen(schriften, o::Formart::Notiz, [&](const o::Messung& m) { return o::notiz(schriften.s, m); });
}

HWND anmeldung(const Schriften& schriften, std::string_view server) {
  return bauen(schriften, o::Formart::Anmeldung,
               [&](const o::Messung& m) { return o::anmeldung(schriften.s, m, server); });
}

HWND einstellungen(const Schriften& schriften, const EinstellungenAnzeige& anzeige) {
  return bauen(schriften, o::Formart::Einstellungen,
               [&](const o::Messung& m) { return o::einstellungen(schriften.s, m, anzeige); });
}

}  // namespace win::fenster
