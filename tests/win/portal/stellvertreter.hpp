#pragma once
// Stand-ins of the WebView2 Runtime for the portal's tests: runtime folders holding the test
// suite's fake browser DLLs, and the registry entries that point the loader at them.

#include <windows.h>

#include <filesystem>
#include <random>
#include <string>

#include "kern/portal/runtime.hpp"
#include "tests/win/portal/probe.hpp"
#include "tests/win/tonserver.hpp"
#include "win/gemeinsam/text.hpp"
#include "win/portal/portal.hpp"

namespace test::portal {

inline constexpr std::string_view ORDNER_VORN = "tandorel-webview2-";
inline const std::wstring VERSION_SCHLUESSEL = win::text::breit(kern::portal::VERSION_SCHLUESSEL);
inline const std::wstring ORDNER_SCHLUESSEL = win::text::breit(kern::portal::ORDNER_SCHLUESSEL);

// Whether the registry names a WebView2 Runtime install. The stand-ins are found through the
// registry; their tests skip where a real runtime is installed (Windows), whose entries they must
// not touch. Entries of a stand-in that a killed run left behind are removed.
inline bool runtime_eingetragen() {
  const auto werte = win::portal::registerwerte();
  if (werte.nutzer.version && werte.nutzer.ordner && werte.nutzer.ordner->find(ORDNER_VORN) != std::string::npos) {
    RegDeleteKeyW(HKEY_CURRENT_USER, VERSION_SCHLUESSEL.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, ORDNER_SCHLUESSEL.c_str());
    return werte.maschine.version.has_value();
  }
  return werte.maschine.version || werte.nutzer.version;
}
inline constexpr const char* INSTALLIERT = "eine WebView2 Runtime ist installiert";

// Runtime folders with the stand-ins of the browser DLL, one per version, shared by the whole test
// run: a DLL once loaded stays loaded, so its file stays too.
inline std::filesystem::path runtime_ordner(const std::string& version, const char* dll) {
  // Fresh per process: Wine reuses process ids, and an older run's DLL must not stand in.
  static const std::filesystem::path wurzel = [] {
    std::random_device zufall;
    return std::filesystem::temp_directory_path() /
           (std::string(ORDNER_VORN) + std::to_string(zufall()) + "-" + std::to_string(zufall()));
  }();
  const auto ordner = (wurzel / version).make_preferred();
  if (dll) {
    const auto ziel = ordner / "EBWebView" / "x64" / "EmbeddedBrowserWebView.dll";
    std::filesystem::create_directories(ziel.parent_path());
    if (!std::filesystem::exists(ziel)) std::filesystem::copy_file(test::unter_wine(dll), ziel);
  } else {
    std::filesystem::create_directories(ordner);
  }
  return ordner;
}

// The per-user install as Microsoft's updater registers it, for the length of one test.
class Registriert {
 public:
  Registriert(const std::string& version, const std::filesystem::path& ordner) : frei_(!runtime_eingetragen()) {
    if (!frei_) return;
    const std::wstring v = win::text::breit(version);
    const std::wstring o = ordner.wstring();
    RegSetKeyValueW(HKEY_CURRENT_USER, VERSION_SCHLUESSEL.c_str(), L"pv", REG_SZ, v.c_str(),
                    static_cast<DWORD>((v.size() + 1) * sizeof(wchar_t)));
    RegSetKeyValueW(HKEY_CURRENT_USER, ORDNER_SCHLUESSEL.c_str(), L"EBWebView", REG_SZ, o.c_str(),
                    static_cast<DWORD>((o.size() + 1) * sizeof(wchar_t)));
  }
  ~Registriert() {
    if (!frei_) return;
    RegDeleteKeyW(HKEY_CURRENT_USER, VERSION_SCHLUESSEL.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, ORDNER_SCHLUESSEL.c_str());
  }
  Registriert(const Registriert&) = delete;
  Registriert& operator=(const Registriert&) = delete;

  // False where a runtime was registered already: then nothing was written.
  bool frei() const { return frei_; }

 private:
  const bool frei_;
};

// How often the stand-in's entry point has been called in this process.
inline long aufrufe(const std::filesystem::path& ordner) {
  HMODULE m = GetModuleHandleW((ordner / "EBWebView" / "x64" / "EmbeddedBrowserWebView.dll").c_str());
  if (!m) return 0;
  using Zaehler = long (*)();
  const auto z = reinterpret_cast<Zaehler>(reinterpret_cast<void*>(GetProcAddress(m, "TandorelProbeAufrufe")));
  return z ? z() : -1;
}

inline const std::string PROBE_VERSION = "120.0.0.1";
inline const std::string OHNE_EINSTIEG_VERSION = "121.0.0.1";
inline const std::string OHNE_DLL_VERSION = "122.0.0.1";

// What the stand-in's fake browser control recorded; null before the DLL is loaded.
inline Probezustand* probezustand(const std::filesystem::path& ordner) {
  HMODULE m = GetModuleHandleW((ordner / "EBWebView" / "x64" / "EmbeddedBrowserWebView.dll").c_str());
  if (!m) return nullptr;
  const auto holen = reinterpret_cast<ProbezustandHolen>(reinterpret_cast<void*>(GetProcAddress(m, "TandorelProbeZustand")));
  return holen ? holen() : nullptr;
}

}  // namespace test::portal
