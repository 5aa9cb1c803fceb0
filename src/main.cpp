#include <windows.h>

#include "win/app.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return win::app::ausfuehren(); }
