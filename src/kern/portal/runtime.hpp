#pragma once
// Which installed WebView2 Runtime the portal uses, decided from what the registry says about it.
//
// Only the Evergreen WebView2 Runtime counts, installed for the machine or for the user; the
// machine's install is tried first. The program loads the runtime's own browser DLL from the
// versioned runtime folder by its full path and calls its environment entry point; nothing is ever
// loaded from a folder the registry does not name by an absolute path.
//
// The Windows layer reads the values (and nothing else) and asks whether a file exists; this
// module decides.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kern::portal {

// The keys name the Evergreen WebView2 Runtime's client id with Microsoft's updater. Read below
// HKEY_LOCAL_MACHINE in the 32-bit registry view (KEY_WOW64_32KEY) and below HKEY_CURRENT_USER.
inline constexpr std::string_view VERSION_SCHLUESSEL =
    "Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
inline constexpr std::string_view VERSION_WERT = "pv";
inline constexpr std::string_view ORDNER_SCHLUESSEL =
    "Software\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
inline constexpr std::string_view ORDNER_WERT = "EBWebView";

// Below the known folder of an install (Program Files (x86) for the machine, Local AppData for the
// user), followed by the version.
inline constexpr std::string_view INSTALLATIONSORDNER = "Microsoft\\EdgeWebView\\Application";
// Below the versioned runtime folder: the browser connection of x64 processes.
inline constexpr std::string_view BROWSER_DLL = "EBWebView\\x64\\EmbeddedBrowserWebView.dll";
inline constexpr std::string_view EINSTIEG = "CreateWebViewEnvironmentWithOptionsInternal";
// Older runtimes lack the interfaces the portal uses.
inline constexpr std::string_view MINDESTVERSION = "86.0.616.0";

// Microsoft's documented WebView2 download page, offered when no runtime is found.
inline constexpr std::string_view DOWNLOADSEITE = "https://developer.microsoft.com/microsoft-edge/webview2/";

// What the registry and the system say about one kind of install. Texts are UTF-8, as read.
struct Installation {
  std::optional<std::string> version;  // "pv"; none when the value is missing or no text
  std::optional<std::string> ordner;   // "EBWebView": the versioned runtime folder
  std::string bekannter_ordner;        // the known folder of this kind of install; empty when unknown
};

struct Registerwerte {
  Installation maschine;  // HKEY_LOCAL_MACHINE, 32-bit view
  Installation nutzer;    // HKEY_CURRENT_USER
};

struct Runtime {
  std::string version;  // "a.b.c.d"
  std::string ordner;   // the versioned runtime folder
  std::string dll;      // BROWSER_DLL in it
  bool pro_nutzer = false;
  bool operator==(const Runtime&) const = default;
};

// For each install, machine first: unless its version is missing, empty or 0.0.0.0 (not
// installed), the folder of that version below the known folder, then the "EBWebView" folder; the
// first whose DLL exists (`vorhanden` of its full path) and whose version is at least
// MINDESTVERSION is used. Error: "keine Runtime ({})" with why none serves, e.g.
// "keine Runtime (nicht installiert)".
std::expected<Runtime, std::string> runtime_waehlen(const Registerwerte& werte,
                                                    const std::function<bool(const std::string&)>& vorhanden);

}  // namespace kern::portal
