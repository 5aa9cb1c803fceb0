/*
 * Reads and flips the sign-in entry directly in the registry and keeps no copy of the state. A
 * value counts when it exists as a string, and the machine-wide one outranks the user's in
 * zustand. umschalten looks at the user's value alone and writes or deletes just that one.
 */
#include "win/autostart.hpp"

#include <fmt/format.h>

#include "kern/protokoll.hpp"
#include "win/gemeinsam/text.hpp"

namespace win::autostart {
namespace {

// RRF_RT_REG_SZ: a value of another type is no entry at all.
bool als_text_lesbar(HKEY wurzel, const std::wstring& schluessel) {
  // No data buffer is passed: the return code alone tells whether the value exists with the right
  // type.
  DWORD groesse = 0;
  return RegGetValueW(wurzel, schluessel.c_str(), WERTNAME, RRF_RT_REG_SZ, nullptr, nullptr, &groesse) ==
         ERROR_SUCCESS;
}

std::wstring programmpfad() {
  std::wstring puffer(MAX_PATH, L'\0');
  // Long paths exceed MAX_PATH; a cut path fills the buffer exactly.
  while (puffer.size() <= 65536) {
    // The returned length leaves out the terminating null when the path fits, so a result below
    // the buffer size is complete. The sizes tried are 260, 520 and so on up to 33,280; the next,
    // 66,560, ends the loop.
    const DWORD n = GetModuleFileNameW(nullptr, puffer.data(), static_cast<DWORD>(puffer.size()));
    if (n == 0) return {};
    if (n < puffer.size()) {
      puffer.resize(n);
      return puffer;
    }
    puffer.resize(puffer.size() * 2);
  }
  return {};
}

std::unexpected<std::string> fehlgeschlagen(LSTATUS code) {
  std::string text = fmt::format("Registrierung: Fehler {}", static_cast<DWORD>(code));
  kern::protokoll::schreibe(fmt::format("Autostart nicht geändert: {}", text));
  return std::unexpected(std::move(text));
}

}  // namespace

std::string befehl_fuer(std::wstring_view programm) { return fmt::format("\"{}\" --autostart", text::schmal(programm)); }

std::string befehl() { return befehl_fuer(programmpfad()); }

bool benutzer_an(const Ort& ort) { return als_text_lesbar(ort.benutzer, ort.schluessel); }

Zustand zustand(const Ort& ort) {
  if (als_text_lesbar(ort.maschine, ort.schluessel)) return Zustand::Verwaltet;
  return benutzer_an(ort) ? Zustand::An : Zustand::Aus;
}

std::expected<bool, std::string> umschalten(const Ort& ort) {
  const std::string kommando = befehl();
  if (!benutzer_an(ort)) {
    const std::wstring daten = text::breit(kommando);
    // The registry wants bytes including the terminating null: 10 characters give 22 bytes.
    const auto bytes = static_cast<DWORD>((daten.size() + 1) * sizeof(wchar_t));
    const LSTATUS code = RegSetKeyValueW(ort.benutzer, ort.schluessel.c_str(), WERTNAME, REG_SZ, daten.c_str(), bytes);
    if (code != ERROR_SUCCESS) return fehlgeschlagen(code);
    kern::protokoll::schreibe(fmt::format("Autostart an: {}", kommando));
    return true;
  }
  const LSTATUS code = RegDeleteKeyValueW(ort.benutzer, ort.schluessel.c_str(), WERTNAME);
  // Gone is gone, whoever removed it.
  if (code != ERROR_SUCCESS && benutzer_an(ort)) return fehlgeschlagen(code);
  kern::protokoll::schreibe(fmt::format("Autostart aus: {}", kommando));
  return false;
}

}  // namespace win::autostart
