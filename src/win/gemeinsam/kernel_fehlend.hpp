#pragma once
// Thread descriptions: kernel32 has them from Windows 10 1607 on, and mingw-w64's headers do not
// declare them. Looked up at run time, so the program still starts where they are missing.
// Signatures written from the documented API.

#include <windows.h>

namespace win::kernel {

using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE hThread, PCWSTR lpThreadDescription);
using GetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE hThread, PWSTR* ppszThreadDescription);

// Null where the system lacks the function.
template <class Fn>
Fn kernel_funktion(const char* name) {
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  return kernel ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(kernel, name))) : nullptr;
}

inline HRESULT faden_beschreiben(HANDLE faden, PCWSTR name) {
  static const auto setzen = kernel_funktion<SetThreadDescriptionFn>("SetThreadDescription");
  return setzen ? setzen(faden, name) : E_NOTIMPL;
}

inline HRESULT faden_beschreibung(HANDLE faden, PWSTR* name) {
  static const auto lesen = kernel_funktion<GetThreadDescriptionFn>("GetThreadDescription");
  return lesen ? lesen(faden, name) : E_NOTIMPL;
}

}  // namespace win::kernel
