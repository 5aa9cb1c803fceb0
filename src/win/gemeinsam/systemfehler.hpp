#pragma once
// The one place where Windows error codes become text: the system's message, a blank and the
// code as "(0x8007xxxx)"; only "0x…" where the system has no text for it.

#include <windows.h>

#include <string>

namespace win::systemfehler {

// `modul`: where the message table lives for codes outside the system's (WinHTTP's, say).
std::string text_hr(HRESULT hr, HMODULE modul = nullptr);
// A GetLastError code, as HRESULT_FROM_WIN32 of it.
std::string text_win32(DWORD code, HMODULE modul = nullptr);
std::string letzter(HMODULE modul = nullptr);

}  // namespace win::systemfehler
