#pragma once
// Rounded window corners came with Windows 11; mingw-w64's dwmapi.h does not name the attribute.
// Values written from the documented API. Older systems refuse the attribute, which is harmless.

#include <windows.h>

namespace win::dwm {

inline constexpr DWORD DWMWA_WINDOW_CORNER_PREFERENCE = 33;
// DWM_WINDOW_CORNER_PREFERENCE
inline constexpr DWORD DWMWCP_ROUND = 2;

}  // namespace win::dwm
