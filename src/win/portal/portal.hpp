#pragma once
// The portal window: the service's web app in a WebView2 browser control below a slim toolbar
// (back, forward, reload, the action button). What may load in it, who gets a permission and what
// the toolbar shows are decided in `kern::portal`; this layer hosts the browser and carries the
// decisions out.
//
// The installed WebView2 Runtime is found through the registry and its own browser DLL is loaded
// by its full path; no loader file is written anywhere. Without a runtime the portal cannot open;
// recording never depends on it.
//
// UI thread only: the window, the `Portal` and every WebView2 call and callback belong to the
// thread that opened it (WebView2 calls back on the thread that created its environment).

#include <windows.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "kern/portal/fenster.hpp"
#include "kern/portal/regeln.hpp"
#include "kern/portal/runtime.hpp"
#include "win/gemeinsam/com.hpp"
#include "win/portal/webview2.hpp"

namespace win::portal {

inline constexpr const wchar_t* KLASSE = L"TandorelPortal";
inline constexpr const wchar_t* TITEL = L"Tandorel";
// The browser profile below the data folder: cookies and storage of the web app survive restarts.
inline constexpr const wchar_t* BENUTZERDATEN = L"webview2";
// Appended, after a blank, to the browser's default user agent.
inline constexpr std::wstring_view AGENT_ZUSATZ = L"TandorelWindows";
// Marks every page's root element, also one created after the script ran.
inline constexpr const wchar_t* SKRIPT =
    L"(function () {\n"
    L"  function setzen() { var h = document.documentElement; if (h) { h.setAttribute(\"data-tandorel-app\", "
    L"\"windows\"); } return !!h; }\n"
    L"  if (!setzen()) { new MutationObserver(function (m, o) { if (setzen()) { o.disconnect(); } }).observe(document, "
    L"{ childList: true }); }\n"
    L"})();";

struct SchriftWeg {
  void operator()(HFONT f) const { DeleteObject(f); }
};
using Schrift = std::unique_ptr<std::remove_pointer_t<HFONT>, SchriftWeg>;

// The open window; exists exactly as long as the window does.
struct Portal {
  // The web app of the active account and the Microsoft sign-in flow running in the window.
  kern::portal::Regeln regeln;
  std::string aktion_text;
  kern::portal::Aktion aktion = kern::portal::Aktion::Inaktiv;
  // To navigate to as soon as the web view exists; a later request replaces an earlier one.
  std::optional<std::string> ausstehend;
  HWND fenster = nullptr;
  HWND haupt = nullptr;
  // Present once the controller has been created.
  Com<ICoreWebView2Controller> controller;
  Com<ICoreWebView2> web;
  // The document script is in place: pages may load.
  bool bereit = false;
  // At the window's DPI.
  Schrift schrift;
  std::uint32_t dpi = kern::portal::STANDARD_DPI;
  bool zurueck = false;
  bool vor = false;
  // The apps' look when the window opened.
  bool hell = false;
  std::uint8_t hover = kern::portal::KEIN_KNOPF;
};

// The UI thread's portal; empty while the window is closed.
struct Fach {
  std::optional<Portal> portal;
  bool geliehen = false;
};
Fach& P();

// Runs `f` with the `Portal` borrowed; nothing when the window is closed or the `Portal` is in use
// further up this thread's stack. Keep `f` short: no call that can re-enter the window procedure
// or a WebView2 handler. Gives whether `f` ran.
template <class F>
bool mit_portal(F&& f) {
  Fach& fach = P();
  if (!fach.portal || fach.geliehen) return false;
  fach.geliehen = true;
  struct Rueckgabe {
    Fach& fach;
    ~Rueckgabe() { fach.geliehen = false; }
  } rueckgabe{fach};
  f(*fach.portal);
  return true;
}

// The runtime's browser DLL, loaded by its full path; it stays loaded for the life of the process.
struct Lader {
  HMODULE modul = nullptr;
  kern::portal::Runtime runtime;
};

// What the registry says about the installed runtimes.
kern::portal::Registerwerte registerwerte();
// Chooses the installed runtime and loads its browser DLL. Error: "keine Runtime ({})" when none
// serves, "WebView2-Lader: {}" when its DLL does not load.
std::expected<Lader, std::string> lader();
// The version of the runtime the portal would use, or why there is none.
std::expected<std::string, std::string> runtime();

enum class Fehlerart : std::uint8_t { RuntimeFehlt, Anderes };
struct Fehler {
  Fehlerart art = Fehlerart::Anderes;
  std::string text;
};

// Opens the window on the web app of the service at `dienst_adresse`, with the browser profile in
// `daten`; open already, brings it to the front and makes that service its home. Gives whether a
// new window was created.
std::expected<bool, Fehler> oeffnen(HWND haupt, std::string_view dienst_adresse, const std::filesystem::path& daten);
// Navigates the web view, or keeps the address until it exists. Nothing while the window is closed.
void laden(std::string_view adresse);
// The action button's text and state; repaints the toolbar when they changed.
void aktion_setzen(const kern::portal::Aktionsknopf& knopf);
// Reads the history state and repaints the toolbar.
void stand_neu();
// Fits the browser control below the toolbar.
void web_groesse(HWND fenster);
// Restores and raises the window, also when another thread holds the foreground.
void nach_vorn(HWND fenster);
// Destroys the window if it is open.
void schliessen();
// The window if it is open, else null.
HWND fenster();

// The toolbar's buttons at the portal's DPI, with the action text measured in its font.
kern::portal::Knoepfe knoepfe(const Portal& p);
std::uint8_t knopf_bei(const Portal& p, int x, int y);

LRESULT CALLBACK portal_proc(HWND fenster, UINT meldung, WPARAM w, LPARAM l);

// Installs the event handlers on a new web view: navigation policy, new windows, permissions and
// the history state.
void einrichten(ICoreWebView2* web);

}  // namespace win::portal
