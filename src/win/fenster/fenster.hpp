#pragma once
// Small helpers for the program's dialog windows and the ids of their controls.

#include <windows.h>

#include <string>
#include <string_view>

namespace win::fenster {

// Control ids, grouped by window.
namespace id {
// Consent dialog.
inline constexpr int EINWILLIGUNG_STATUS = 104;
inline constexpr int EINWILLIGUNG_START = 106;
// Sign-in window.
inline constexpr int ANMELDUNG_CODE = 202;
inline constexpr int ANMELDUNG_STATUS = 203;
inline constexpr int ANMELDUNG_CODE_ANFORDERN = 204;
inline constexpr int ANMELDUNG_OEFFNEN = 205;
inline constexpr int ANMELDUNG_KOPIEREN = 206;
// Note window.
inline constexpr int NOTIZ_SPEICHERN = 304;
}  // namespace id

// The control's text; nothing happens when the window or control is gone.
void text_setzen(HWND fenster, int steuer_id, std::string_view text);
std::string text_holen(HWND fenster, int steuer_id);
void aktiv_setzen(HWND fenster, int steuer_id, bool aktiv);

}  // namespace win::fenster
