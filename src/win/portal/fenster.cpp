// Opening the portal window and bringing up its browser control: environment, controller,
// settings and the document script, each step on the UI thread in a completion handler.

#include <windows.h>
#include <dwmapi.h>

#include <fmt/format.h>

#include "kern/portal/fenster.hpp"
#include "kern/protokoll.hpp"
#include "win/app/app.hpp"
#include "win/gemeinsam/systemfehler.hpp"
#include "win/gemeinsam/text.hpp"
#include "win/portal/innen.hpp"
#include "win/portal/portal.hpp"
#include "win/portal/rueckruf.hpp"
#include "win/thema.hpp"

namespace win::portal {
namespace {

// Not named by mingw-w64's dwmapi.h: a dark title bar (Windows 10 20H1 and later; older ones
// refuse it, which is harmless).
constexpr DWORD DWMWA_USE_IMMERSIVE_DARK_MODE = 20;

using UmgebungFertig = Rueckruf<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                                ICoreWebView2Environment*>;
using ControllerFertig = Rueckruf<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                                  ICoreWebView2Controller*>;
using SkriptFertig =
    Rueckruf<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>;

// The static runs the registration once per process and keeps its result, success or failure, for
// later calls. A class that already exists counts as success.
bool klasse_anmelden() {
  static const bool angemeldet = [] {
    const HINSTANCE modul = GetModuleHandleW(nullptr);
    // The background brush stays null, so the system erases nothing; malen fills the area below
    // the toolbar while no controller is there.
    WNDCLASSEXW k{};
    k.cbSize = sizeof(k);
    // A size change invalidates the whole client area, which the toolbar needs because its layout
    // depends on the width.
    k.style = CS_HREDRAW | CS_VREDRAW;
    k.lpfnWndProc = portal_proc;
    k.hInstance = modul;
    k.hIcon = app::symbol(app::SYMBOL_PROGRAMM, GetSystemMetrics(SM_CXICON));
    k.hIconSm = app::symbol(app::SYMBOL_PROGRAMM, GetSystemMetrics(SM_CXSMICON));
    k.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    k.lpszClassName = KLASSE;
    return RegisterClassExW(&k) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return angemeldet;
}

// The pending target, now that the document script is in place: a page loaded before it would
// lack the app's mark.
void bereit(HWND f) {
  // Both are carried out of the loan, because Navigate can lead to the NavigationStarting handler,
  // which has to borrow the Portal itself.
  std::optional<std::string> ziel;
  Com<ICoreWebView2> web;
  mit_portal([&](Portal& p) {
    // The window may have been closed and another opened while the script was being registered; a
    // late callback must not mark the new one as ready.
    if (p.fenster != f) return;
    p.bereit = true;
    // Taking the target also clears it, so it is loaded once.
    ziel = std::exchange(p.ausstehend, std::nullopt);
    web = p.web;
  });
  if (ziel && web) navigieren(web, *ziel);
}

// Best effort: a step that fails leaves the browser's defaults in place and the window goes on
// without it.
void web_einstellen(ICoreWebView2* web) {
  Com<ICoreWebView2Settings> einstellungen;
  if (FAILED(web->get_Settings(einstellungen.setzen())) || !einstellungen) return;
  (void)einstellungen->put_AreDevToolsEnabled(FALSE);
  (void)einstellungen->put_IsStatusBarEnabled(FALSE);
  // The user agent belongs to a later settings interface; a runtime that does not offer it keeps
  // its default agent.
  Com<ICoreWebView2Settings2> zwei;
  if (FAILED(einstellungen.abfragen(zwei)) || !zwei) return;
  AufgabenText standard;
  if (FAILED(zwei->get_UserAgent(standard.setzen())) || !standard.get()) return;
  const std::wstring agent = std::wstring(standard.get()) + L" " + std::wstring(AGENT_ZUSATZ);
  (void)zwei->put_UserAgent(agent.c_str());
}

void controller_fertig(HWND f, HRESULT hr, ICoreWebView2Controller* roh) {
  // Success with a null controller is reported as E_POINTER, since the text for `hr` would then
  // describe a success.
  if (FAILED(hr) || !roh) {
    kern::protokoll::schreibe(
        fmt::format("WebView2-Fenster: {}", systemfehler::text_hr(FAILED(hr) ? hr : E_POINTER)));
    return;
  }
  // The argument is only borrowed for the callback, so a reference of our own is taken before it
  // is stored.
  Com<ICoreWebView2Controller> controller = halten(roh);
  if (fenster() != f) {
    // Closed meanwhile: the browser must not outlive its window.
    (void)controller->Close();
    return;
  }
  Com<ICoreWebView2> web;
  if (FAILED(hr = controller->get_CoreWebView2(web.setzen())) || !web) {
    kern::protokoll::schreibe(fmt::format("WebView2-Fenster: {}", systemfehler::text_hr(FAILED(hr) ? hr : E_POINTER)));
    (void)controller->Close();
    return;
  }
  // Settings and handlers come before the web view is stored and before any navigation, so the
  // first page already meets the user agent and the rules.
  web_einstellen(web.get());
  einrichten(web.get());
  // From here the web view exists but `bereit` is still false, so laden keeps queueing addresses
  // until the script is in place.
  mit_portal([&](Portal& p) {
    p.controller = controller;
    p.web = web;
  });
  // Needs the stored controller and borrows the Portal itself, so it follows the loan.
  web_groesse(f);
  (void)controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  const auto skript = SkriptFertig::neu([f](HRESULT, LPCWSTR) {
    bereit(f);
    return S_OK;
  });
  // Both outcomes end in bereit: the callback ignores its result, and a call that fails at once
  // has no callback to wait for. A page without the mark is preferred to a window that never loads
  // one.
  if (FAILED(web->AddScriptToExecuteOnDocumentCreated(SKRIPT, skript.get()))) bereit(f);
  stand_neu();
}

void umgebung_fertig(HWND f, HRESULT hr, ICoreWebView2Environment* umgebung) {
  if (FAILED(hr) || !umgebung) {
    kern::protokoll::schreibe(
        fmt::format("WebView2-Umgebung: {}", systemfehler::text_hr(FAILED(hr) ? hr : E_POINTER)));
    return;
  }
  // The window was closed while the environment was being created; no controller exists yet, so
  // there is nothing to close.
  if (fenster() != f) return;
  // The captured reference keeps the environment alive until the completion handler itself is
  // released.
  const auto fertig = ControllerFertig::neu([f, halt = halten(umgebung)](HRESULT ergebnis, ICoreWebView2Controller* c) {
    controller_fertig(f, ergebnis, c);
    return S_OK;
  });
  if (const HRESULT e = umgebung->CreateCoreWebView2Controller(f, fertig.get()); FAILED(e))
    kern::protokoll::schreibe(fmt::format("WebView2-Fenster: {}", systemfehler::text_hr(e)));
}

// Gives an empty Schrift when the font cannot be created; the measuring and drawing code then
// keeps the font already in the device context.
Schrift schrift_fuer(std::uint32_t dpi) {
  return Schrift(CreateFontW(kern::portal::masse(dpi).schrift, 0, 0, 0, FW_SEMIBOLD, FALSE, FALSE, FALSE,
                             DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                             DEFAULT_PITCH | FF_SWISS, L"Segoe UI"));
}

}  // namespace

// One slot per thread: any other thread finds an empty one, so there fenster() gives null and
// mit_portal runs nothing.
Fach& P() {
  static thread_local Fach fach;
  return fach;
}

// Reads the slot without borrowing, so it answers even while the Portal is lent.
HWND fenster() {
  const Fach& fach = P();
  return fach.portal ? fach.portal->fenster : nullptr;
}

// Only a refusal of the call itself is logged here; an error while loading arrives later with
// NavigationCompleted.
void navigieren(const Com<ICoreWebView2>& web, const std::string& adresse) {
  if (const HRESULT hr = web->Navigate(text::breit(adresse).c_str()); FAILED(hr))
    kern::protokoll::schreibe(fmt::format("Portal: Seite nicht geladen: {}", systemfehler::text_hr(hr)));
}

void dpi_setzen(Portal& p, std::uint32_t dpi) {
  // GetDpiForWindow gives 0 for an invalid window, which becomes the standard DPI. Assigning the
  // new font deletes the old one, so the old one must not be selected in a device context at this
  // point.
  p.dpi = dpi == 0 ? kern::portal::STANDARD_DPI : dpi;
  p.schrift = schrift_fuer(p.dpi);
}

std::expected<bool, Fehler> oeffnen(HWND haupt, std::string_view dienst_adresse, const std::filesystem::path& daten) {
  auto heimat = kern::portal::Heimat::aus(dienst_adresse);
  if (HWND offen = fenster()) {
    // Runs outside the loan because raising the window can re-enter the window procedure. Only the
    // home changes afterwards; the page shown stays until laden is called.
    nach_vorn(offen);
    mit_portal([&](Portal& p) { p.regeln.heimat_setzen(std::move(heimat)); });
    return false;
  }

  // Runtime, entry point and window class are checked before a window is created, so these errors
  // leave none behind.
  auto geladen = lader();
  if (!geladen) return std::unexpected(Fehler{Fehlerart::RuntimeFehlt, std::move(geladen.error())});
  kern::protokoll::schreibe(fmt::format("WebView2-Runtime {}", geladen->runtime.version));
  const auto einstieg = reinterpret_cast<CreateWebViewEnvironmentWithOptionsInternal_t>(
      reinterpret_cast<void*>(GetProcAddress(geladen->modul, kern::portal::EINSTIEG.data())));
  if (!einstieg) return std::unexpected(Fehler{Fehlerart::Anderes, "Lader ohne Funktion"});

  if (!klasse_anmelden()) return std::unexpected(Fehler{Fehlerart::Anderes, systemfehler::letzter()});
  const auto lage = kern::portal::fensterlage(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                                              GetDpiForSystem());
  // Created hidden. The slot is still empty during this call, so mit_portal does nothing for the
  // messages sent by it.
  HWND f = CreateWindowExW(0, KLASSE, TITEL, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, lage.links, lage.oben,
                           lage.rechts - lage.links, lage.unten - lage.oben, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  if (!f) return std::unexpected(Fehler{Fehlerart::Anderes, systemfehler::letzter()});

  Portal p;
  p.regeln = kern::portal::Regeln(std::move(heimat));
  p.aktion_text = kern::portal::aktionsknopf(kern::oberflaeche::Aufnahmelage::Keine, 0, false).text;
  p.fenster = f;
  p.haupt = haupt;
  p.hell = thema::apps_hell();
  dpi_setzen(p, GetDpiForWindow(f));
  // Stored before the window shows: its first messages paint the toolbar.
  P().portal.emplace(std::move(p));
  const BOOL dunkel = P().portal->hell ? FALSE : TRUE;
  (void)DwmSetWindowAttribute(f, DWMWA_USE_IMMERSIVE_DARK_MODE, &dunkel, sizeof(dunkel));
  ShowWindow(f, SW_SHOW);
  nach_vorn(f);

  const std::wstring profil = (daten / BENUTZERDATEN).wstring();
  // The callback captures the handle, not the Portal, because the window may be gone when it runs.
  const auto fertig = UmgebungFertig::neu([f](HRESULT hr, ICoreWebView2Environment* u) {
    umgebung_fertig(f, hr, u);
    return S_OK;
  });
  // The runtime forwards to a browser already running on this profile rather than failing.
  if (const HRESULT hr = einstieg(true, 0, profil.c_str(), nullptr, fertig.get()); FAILED(hr)) {
    DestroyWindow(f);
    return std::unexpected(Fehler{Fehlerart::Anderes, fmt::format("WebView2-Umgebung: {}", systemfehler::text_hr(hr))});
  }
  // True means that the window exists, not that the browser came up: later failures in the
  // completion handlers reach only the log.
  return true;
}

void laden(std::string_view adresse) {
  Com<ICoreWebView2> web;
  mit_portal([&](Portal& p) {
    // The user asked for this page through the program: a sign-in flow in the window ends.
    p.regeln.nutzer_handelt();
    // Both are required: between controller_fertig and the script's callback the web view exists,
    // yet the address must still wait.
    if (p.web && p.bereit)
      web = p.web;
    else
      p.ausstehend = std::string(adresse);
  });
  if (web) navigieren(web, std::string(adresse));
}

void aktion_setzen(const kern::portal::Aktionsknopf& knopf) {
  HWND f = nullptr;
  mit_portal([&](Portal& p) {
    // Unchanged text and state leave `f` null, which skips the repaint.
    if (p.aktion_text == knopf.text && p.aktion == knopf.zustand) return;
    p.aktion_text = knopf.text;
    p.aktion = knopf.zustand;
    f = p.fenster;
  });
  // Must stay outside the loan: leiste_neu_malen borrows the Portal for its DPI and would
  // otherwise fall back to the standard one.
  if (f) leiste_neu_malen(f);
}

// Two short loans with the browser calls between them, since those calls must not run while the
// Portal is lent. Without a web view both directions become false.
void stand_neu() {
  Com<ICoreWebView2> web;
  HWND f = nullptr;
  mit_portal([&](Portal& p) {
    web = p.web;
    f = p.fenster;
  });
  if (!f) return;
  BOOL zurueck = FALSE;
  BOOL vor = FALSE;
  if (web) {
    (void)web->get_CanGoBack(&zurueck);
    (void)web->get_CanGoForward(&vor);
  }
  mit_portal([&](Portal& p) {
    p.zurueck = zurueck != FALSE;
    p.vor = vor != FALSE;
  });
  leiste_neu_malen(f);
}

void web_groesse(HWND f) {
  Com<ICoreWebView2Controller> controller;
  std::uint32_t dpi = kern::portal::STANDARD_DPI;
  mit_portal([&](Portal& p) {
    controller = p.controller;
    dpi = p.dpi;
  });
  if (!controller) return;
  RECT r{};
  GetClientRect(f, &r);
  // Limits the top to the client height. With a toolbar of 40 pixels and a client area of 25, top
  // becomes 25 and the browser gets an empty rectangle, not an inverted one.
  r.top = std::min<LONG>(r.bottom, kern::portal::masse(dpi).leiste);
  (void)controller->put_Bounds(r);
}

void nach_vorn(HWND f) {
  if (IsIconic(f)) ShowWindow(f, SW_RESTORE);
  const DWORD eigen = GetCurrentThreadId();
  HWND vorn = GetForegroundWindow();
  // Zero when no window is in the foreground; there is then no input queue to attach to.
  const DWORD fremd = vorn ? GetWindowThreadProcessId(vorn, nullptr) : 0;
  // Windows lets only the thread with the input take the foreground.
  const bool angehaengt = fremd != 0 && fremd != eigen && AttachThreadInput(eigen, fremd, TRUE);
  BringWindowToTop(f);
  SetForegroundWindow(f);
  // Detached only if the attachment succeeded, so the two threads do not go on sharing their input
  // state.
  if (angehaengt) AttachThreadInput(eigen, fremd, FALSE);
}

void schliessen() {
  // DestroyWindow runs the window procedure before it returns, so this must not be called from
  // inside mit_portal.
  if (HWND f = fenster()) DestroyWindow(f);
}

}  // namespace win::portal
