#pragma once

#include <windows.h>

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
    SetEnvironmentVariableW(name, wert ? wert->c_str() : nullptr);
  }
  ~Umgebung() { SetEnvironmentVariableW(name_, alt_ ? alt_->c_str() : nullptr); }
  Umgebung(const Umgebung&) = delete;
  Umgebung& operator=(const Umgebung&) = delete;

 private:
  const wchar_t* name_;
  std::optional<std::wstring> alt_;
};

}  // namespace test
