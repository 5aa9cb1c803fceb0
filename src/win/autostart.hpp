#pragma once
// Start at Windows sign-in through the per-user "Run" entry of the registry, the only record of
// the choice. An administrator may set up the same value for the whole machine; the choice is then
// the administrator's. The state is read fresh each time it is needed. UI thread only.

#include <windows.h>

#include <expected>
#include <string>
#include <string_view>

namespace win::autostart {

inline constexpr const wchar_t* WERTNAME = L"Tandorel";
inline constexpr const wchar_t* RUN = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Where the two values live: the same key below the user's and the machine's root. Tests give
// keys of their own; the program always uses the defaults.
struct Ort {
  HKEY benutzer = HKEY_CURRENT_USER;
  HKEY maschine = HKEY_LOCAL_MACHINE;
  std::wstring schluessel = RUN;
};

enum class Zustand { Verwaltet, An, Aus };

// The command Windows runs: the program's full path in double quotes, a blank, "--autostart".
std::string befehl();
// The same for a given program path; an empty path is quoted all the same.
std::string befehl_fuer(std::wstring_view programm);

// The per-user value exists as a string. Its data is not compared: an older path counts too.
bool benutzer_an(const Ort& ort = {});
// Managed when the machine-wide value exists as a string, else whether the per-user one does.
Zustand zustand(const Ort& ort = {});

// Writes the per-user value when it is missing, deletes it when it is there, and logs either way.
// Gives whether autostart is now on, or "Registrierung: Fehler {}" with the Win32 code.
std::expected<bool, std::string> umschalten(const Ort& ort = {});

}  // namespace win::autostart
