#include <windows.h>

#include "win/app/app.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return win::app::ausfuehren(); }
