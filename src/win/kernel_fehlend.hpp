#pragma once
// Kernel functions that mingw-w64's headers do not declare; kernel32's import library has them
// (Windows 10 1607 and later). Written from the documented signatures.

#include <windows.h>

extern "C" {

HRESULT WINAPI SetThreadDescription(HANDLE hThread, PCWSTR lpThreadDescription);
HRESULT WINAPI GetThreadDescription(HANDLE hThread, PWSTR* ppszThreadDescription);

}  // extern "C"
