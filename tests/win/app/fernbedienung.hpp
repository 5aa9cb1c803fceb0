#pragma once
// Remote control of windows for the tests: find a top-level window by class, title and process,
// read the texts of its controls, press its buttons. Works across processes of one Wine prefix.

#include <windows.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "win/gemeinsam/text.hpp"

namespace test {

struct Suche {
  const wchar_t* klasse;
  const wchar_t* titel;
  DWORD prozess;
  HWND gefunden = nullptr;
};

inline BOOL CALLBACK suche_pruefen(HWND f, LPARAM p) {
  auto& s = *reinterpret_cast<Suche*>(p);
  wchar_t klasse[256] = {};
  wchar_t titel[512] = {};
  GetClassNameW(f, klasse, 256);
  GetWindowTextW(f, titel, 512);
  DWORD prozess = 0;
  GetWindowThreadProcessId(f, &prozess);
  if ((!s.klasse || std::wstring(klasse) == s.klasse) && (!s.titel || std::wstring(titel) == s.titel) &&
      (s.prozess == 0 || prozess == s.prozess)) {
    s.gefunden = f;
    return FALSE;
  }
  return TRUE;
}

// A top-level window of that class and title (null for any) in that process (0 for any).
inline HWND fenster_finden(const wchar_t* klasse, const wchar_t* titel, DWORD prozess = 0) {
  Suche s{klasse, titel, prozess};
  EnumWindows(suche_pruefen, reinterpret_cast<LPARAM>(&s));
  return s.gefunden;
}

inline HWND warte_auf_fenster(const wchar_t* klasse, const wchar_t* titel, DWORD prozess = 0,
                              std::chrono::milliseconds frist = std::chrono::seconds(20)) {
  const auto ende = std::chrono::steady_clock::now() + frist;
  for (;;) {
    if (HWND f = fenster_finden(klasse, titel, prozess)) return f;
    if (std::chrono::steady_clock::now() > ende) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

inline std::string fenstertext(HWND f) {
  wchar_t puffer[4096] = {};
  // WM_GETTEXT works across processes, GetWindowTextW not for controls of another process.
  const auto n = SendMessageTimeoutW(f, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(puffer), SMTO_ABORTIFHUNG, 2000, nullptr);
  (void)n;
  return win::text::schmal(puffer);
}

inline std::string steuertext(HWND fenster, int id) {
  HWND s = GetDlgItem(fenster, id);
  return s ? fenstertext(s) : std::string();
}

struct Texte {
  std::string alle;
};
inline BOOL CALLBACK statisch_sammeln(HWND f, LPARAM p) {
  wchar_t klasse[64] = {};
  GetClassNameW(f, klasse, 64);
  if (_wcsicmp(klasse, L"Static") == 0) {
    const std::string t = fenstertext(f);
    auto& texte = *reinterpret_cast<Texte*>(p);
    if (!t.empty()) texte.alle += (texte.alle.empty() ? "" : "\n") + t;
  }
  return TRUE;
}

// The text of a message box: its static controls, one per line.
inline std::string dialogtext(HWND box) {
  Texte t;
  EnumChildWindows(box, statisch_sammeln, reinterpret_cast<LPARAM>(&t));
  return t.alle;
}

// As if the button had been clicked: its command reaches the dialog.
inline void knopf_druecken(HWND dialog, int id) {
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Answers the next message box with caption "Tandorel" of that process, on a thread of its own,
// so that a test never waits on a box: the call that shows it may run on the test's thread.
class Antwort {
 public:
  explicit Antwort(int knopf, DWORD prozess = GetCurrentProcessId(),
                   std::chrono::milliseconds frist = std::chrono::seconds(20))
      : faden_([this, knopf, prozess, frist] {
          if (HWND box = warte_auf_fenster(L"#32770", L"Tandorel", prozess, frist)) {
            text_ = dialogtext(box);
            gesehen_ = true;
            knopf_druecken(box, knopf);
          }
        }) {}
  ~Antwort() { warten(); }
  Antwort(const Antwort&) = delete;
  Antwort& operator=(const Antwort&) = delete;

  // The text of the box answered; none if none came in time.
  std::optional<std::string> text() {
    warten();
    return gesehen_ ? std::optional(text_) : std::nullopt;
  }

 private:
  void warten() {
    if (faden_.joinable()) faden_.join();
  }
  std::string text_;
  std::atomic<bool> gesehen_{false};
  std::thread faden_;
};

}  // namespace test
