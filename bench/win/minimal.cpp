// The reference of the start-up benchmark: the least a tray program does before its icon is
// there — a hidden window, one tray icon, the message loop.

#include <windows.h>
#include <shellapi.h>

namespace {

LRESULT CALLBACK fenster_proc(HWND f, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_DESTROY) {
    NOTIFYICONDATAW d{};
    d.cbSize = sizeof(d);
    d.hWnd = f;
    d.uID = 1;
    Shell_NotifyIconW(NIM_DELETE, &d);
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(f, m, w, l);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instanz, HINSTANCE, PWSTR, int) {
  WNDCLASSW klasse{};
  klasse.lpfnWndProc = fenster_proc;
  klasse.hInstance = instanz;
  klasse.lpszClassName = L"TandorelMinimal";
  RegisterClassW(&klasse);
  HWND f = CreateWindowExW(0, L"TandorelMinimal", L"Minimal", 0, 0, 0, 0, 0, nullptr, nullptr, instanz, nullptr);
  NOTIFYICONDATAW d{};
  d.cbSize = sizeof(d);
  d.hWnd = f;
  d.uID = 1;
  d.uFlags = NIF_ICON | NIF_TIP;
  d.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  lstrcpyW(d.szTip, L"Minimal");
  Shell_NotifyIconW(NIM_ADD, &d);
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  return 0;
}
