#pragma once
// The shell's dialog windows in the test process: found by title, pumped until a control shows
// what a test waits for.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>

#include "tests/win/app/fernbedienung.hpp"
#include "tests/win/app/schale.hpp"
#include "win/fenster/fenster.hpp"

namespace test {

// The form of this process with that title, once it is there.
inline HWND formular(const wchar_t* titel) {
  HWND f = nullptr;
  pumpen_bis([&] { return (f = fenster_finden(win::fenster::KLASSE, titel, GetCurrentProcessId())) != nullptr; });
  return f;
}

inline bool zeigt(HWND f, int id, const std::string& text) {
  return pumpen_bis([&] { return steuertext(f, id) == text; }, std::chrono::seconds(10));
}

}  // namespace test
