#pragma once
// Remote control of windows for the tests: find a top-level window by class, title and process,
// read the texts of its controls, press its buttons. Works across processes of one Wine prefix.

#include <windows.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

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
  // Without a message: a window of a thread of this process that is busy (in a modal loop, say)
  // would keep GetWindowTextW waiting.
  InternalGetWindowText(f, titel, 512);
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

inline bool aktiv(HWND fenster, int id) {
  HWND s = GetDlgItem(fenster, id);
  return s && IsWindowEnabled(s);
}

inline bool angehakt(HWND fenster, int id) {
  HWND s = GetDlgItem(fenster, id);
  return s && SendMessageW(s, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// As the user would type it: the field's text replaced, with the field's notifications.
inline void eintippen(HWND fenster, int id, std::string_view text) {
  if (HWND s = GetDlgItem(fenster, id)) SendMessageW(s, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(win::text::breit(text).c_str()));
}

// A real click of the control: a check box changes its state and tells its window.
inline void klicken(HWND fenster, int id) {
  if (HWND s = GetDlgItem(fenster, id)) SendMessageW(s, BM_CLICK, 0, 0);
}

// An item of a drop-down list chosen, with the notification the list sends for the user's choice.
inline void waehlen(HWND fenster, int id, int position) {
  HWND s = GetDlgItem(fenster, id);
  if (!s) return;
  SendMessageW(s, CB_SETCURSEL, static_cast<WPARAM>(position), 0);
  PostMessageW(fenster, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(s));
}

inline int gewaehlt(HWND fenster, int id) {
  HWND s = GetDlgItem(fenster, id);
  return s ? static_cast<int>(SendMessageW(s, CB_GETCURSEL, 0, 0)) : -2;
}

inline std::vector<std::string> eintraege(HWND fenster, int id) {
  std::vector<std::string> liste;
  HWND s = GetDlgItem(fenster, id);
  const auto n = s ? SendMessageW(s, CB_GETCOUNT, 0, 0) : 0;
  for (LRESULT i = 0; i < n; ++i) {
    wchar_t puffer[1024] = {};
    if (SendMessageW(s, CB_GETLBTEXTLEN, i, 0) < 1024) SendMessageW(s, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(puffer));
    liste.push_back(win::text::schmal(puffer));
  }
  return liste;
}

// A key pressed in the control that has the focus (or the window itself): the message loop hands
// it to the dialog navigation as it would a real key.
inline void taste(HWND fenster, WPARAM taste) {
  HWND ziel = GetFocus();
  if (!ziel || (ziel != fenster && !IsChild(fenster, ziel))) ziel = fenster;
  PostMessageW(ziel, WM_KEYDOWN, taste, 1);
  PostMessageW(ziel, WM_KEYUP, taste, 0xC0000001);
}

// The clipboard's text; empty when it holds none.
inline std::string zwischenablage() {
  std::string text;
  if (!OpenClipboard(nullptr)) return text;
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT))
    if (const auto* p = static_cast<const wchar_t*>(GlobalLock(h))) {
      text = win::text::schmal(p);
      GlobalUnlock(h);
    }
  CloseClipboard();
  return text;
}

// As if the button had been clicked: its command reaches the dialog.
inline void knopf_druecken(HWND dialog, int id) {
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Answers the next message box with caption "Tandorel" of that process, on a thread of its own,
// so that a test never waits on a box: the call that shows it may run on the test's thread.
class Antwort {
 public:
  explicit Antwort(int knopf, std::chrono::milliseconds frist = std::chrono::seconds(20))
      : Antwort(knopf, GetCurrentProcessId(), frist) {}
  Antwort(int knopf, DWORD prozess, std::chrono::milliseconds frist = std::chrono::seconds(20))
      : faden_([this, knopf, prozess, frist] {
          HWND box = warte_auf_fenster(L"#32770", L"Tandorel", prozess, frist);
          if (!box) return;
          text_ = dialogtext(box);
          HWND nein = GetDlgItem(box, IDNO);
          if (knopf == IDOK && nein) {
            // Enter in a question box: its focus is on the default button.
            PostMessageW(nein, WM_KEYDOWN, VK_RETURN, 1);
            PostMessageW(nein, WM_KEYUP, VK_RETURN, 0xC0000001);
          } else {
            knopf_druecken(box, knopf);
          }
          gefragt_ = true;
        }) {}
  ~Antwort() { warten(); }
  Antwort(const Antwort&) = delete;
  Antwort& operator=(const Antwort&) = delete;

  bool gefragt() {
    warten();
    return gefragt_;
  }
  // The text of the box answered; none if none came in time.
  std::optional<std::string> text() {
    warten();
    return gefragt_ ? std::optional(text_) : std::nullopt;
  }

 private:
  void warten() {
    if (faden_.joinable()) faden_.join();
  }
  std::string text_;
  std::atomic<bool> gefragt_{false};
  std::thread faden_;
};

}  // namespace test
