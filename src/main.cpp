#include <windows.h>

#include "win/app/app.hpp"

// ExitProcess ends the detached worker threads before anything static is torn down.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { ExitProcess(static_cast<UINT>(win::app::ausfuehren())); }
