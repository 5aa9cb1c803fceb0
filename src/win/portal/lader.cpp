// Our own WebView2 loader: the registry names the installed runtime, and its browser DLL is loaded
// from the runtime's folder by full path. Which install serves is decided in the core.

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <fmt/format.h>

#include "kern/portal/runtime.hpp"
#include "win/gemeinsam/systemfehler.hpp"
#include "win/gemeinsam/text.hpp"
#include "win/portal/portal.hpp"

namespace win::portal {
namespace {

// A REG_SZ value; none when it is missing, of another type or not readable.
std::optional<std::string> lesen(HKEY wurzel, std::string_view schluessel, std::string_view name, DWORD ansicht) {
  const std::wstring s = text::breit(schluessel);
  const std::wstring n = text::breit(name);
  DWORD bytes = 0;
  if (RegGetValueW(wurzel, s.c_str(), n.c_str(), RRF_RT_REG_SZ | ansicht, nullptr, nullptr, &bytes) != ERROR_SUCCESS)
    return std::nullopt;
  // The value may grow between the two calls; a second miss counts as unreadable.
  std::wstring wert(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(wert.size() * sizeof(wchar_t));
  if (RegGetValueW(wurzel, s.c_str(), n.c_str(), RRF_RT_REG_SZ | ansicht, nullptr, wert.data(), &bytes) != ERROR_SUCCESS)
    return std::nullopt;
  wert.resize(wcsnlen(wert.c_str(), wert.size()));
  return text::schmal(wert);
}

std::string bekannter_ordner(REFKNOWNFOLDERID id) {
  PWSTR pfad = nullptr;
  std::string ergebnis;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &pfad)) && pfad) ergebnis = text::schmal(pfad);
  CoTaskMemFree(pfad);
  return ergebnis;
}

kern::portal::Installation installation(HKEY wurzel, DWORD ansicht, REFKNOWNFOLDERID ordner) {
  return {lesen(wurzel, kern::portal::VERSION_SCHLUESSEL, kern::portal::VERSION_WERT, ansicht),
          lesen(wurzel, kern::portal::ORDNER_SCHLUESSEL, kern::portal::ORDNER_WERT, ansicht), bekannter_ordner(ordner)};
}

bool datei_da(const std::string& pfad) {
  const DWORD a = GetFileAttributesW(text::breit(pfad).c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

kern::portal::Registerwerte registerwerte() {
  // The updater writes the machine's install into the 32-bit view, also on 64-bit Windows.
  return {installation(HKEY_LOCAL_MACHINE, RRF_SUBKEY_WOW6432KEY, FOLDERID_ProgramFilesX86),
          installation(HKEY_CURRENT_USER, 0, FOLDERID_LocalAppData)};
}

std::expected<Lader, std::string> lader() {
  auto runtime = kern::portal::runtime_waehlen(registerwerte(), datei_da);
  if (!runtime) return std::unexpected(std::move(runtime.error()));
  // Its own dependencies are looked up beside it, never in the program's or the current folder.
  HMODULE modul = LoadLibraryExW(text::breit(runtime->dll).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!modul) return std::unexpected(fmt::format("WebView2-Lader: {}", systemfehler::letzter()));
  return Lader{modul, std::move(*runtime)};
}

std::expected<std::string, std::string> runtime() {
  auto l = lader();
  if (!l) return std::unexpected(std::move(l.error()));
  return std::move(l->runtime.version);
}

}  // namespace win::portal
