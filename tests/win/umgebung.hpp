#pragma once

#include <windows.h>

#include <cstdlib>

#include <optional>
#include <string>

namespace test {

// Sets (or, with none, removes) a variable for one test and restores it afterwards.
class Umgebung {
 public:
  Umgebung(const wchar_t* name, std::optional<std::wstring> wert) : name_(name) {
    wchar_t puffer[32768];
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetEnvironmentVariableW(name, puffer, 32768);
    if (n > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND) alt_ = std::wstring(puffer, n);
    setzen(name, wert);
  }
  ~Umgebung() { setzen(name_, alt_); }
  Umgebung(const Umgebung&) = delete;
  Umgebung& operator=(const Umgebung&) = delete;

 private:
  // Both copies of the environment: the C runtime's, which getenv reads, and the system's. The
  // runtime removes a variable set to nothing, in both copies: the system's is set after it.
  static void setzen(const wchar_t* name, const std::optional<std::wstring>& wert) {
    _wputenv_s(name, wert ? wert->c_str() : L"");
    SetEnvironmentVariableW(name, wert ? wert->c_str() : nullptr);
  }

  const wchar_t* name_;
  std::optional<std::wstring> alt_;
};

}  // namespace test
