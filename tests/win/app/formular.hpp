#pragma once
// The shell's dialog windows in the test process: found by title, pumped until a control shows
// what a test waits for, and message boxes answered from a thread of their own.

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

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

inline std::vector<std::string> protokollzeilen(const std::filesystem::path& ordner) {
  std::ifstream datei(ordner / "protokoll.log", std::ios::binary);
  std::vector<std::string> zeilen;
  for (std::string z; std::getline(datei, z);) zeilen.push_back(z.size() > 25 ? z.substr(25) : z);
  return zeilen;
}

// Answers the next message box "Tandorel" of this process with `knopf` (IDYES, IDNO, or IDOK for
// the Enter key on its default button) and keeps its text. Waits at most `frist` for the box.
class Antwort {
 public:
  explicit Antwort(int knopf, std::chrono::milliseconds frist = std::chrono::seconds(20)) {
    faden_ = std::thread([this, knopf, frist] {
      HWND box = warte_auf_fenster(L"#32770", L"Tandorel", GetCurrentProcessId(), frist);
      if (!box) return;
      text_ = dialogtext(box);
      if (knopf == IDOK) {
        // Enter in the box: its focus is on the default button.
        HWND nein = GetDlgItem(box, IDNO);
        PostMessageW(nein ? nein : box, WM_KEYDOWN, VK_RETURN, 1);
        PostMessageW(nein ? nein : box, WM_KEYUP, VK_RETURN, 0xC0000001);
      } else {
        knopf_druecken(box, knopf);
      }
      gefragt_ = true;
    });
  }
  ~Antwort() {
    if (faden_.joinable()) faden_.join();
  }
  bool gefragt() {
    if (faden_.joinable()) faden_.join();
    return gefragt_;
  }
  const std::string& text() {
    gefragt();
    return text_;
  }

 private:
  std::thread faden_;
  std::atomic<bool> gefragt_{false};
  std::string text_;
};

}  // namespace test
