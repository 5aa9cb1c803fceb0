// Every dialog window at 100 % and at 150 % display scaling, photographed for people to look at
// (never compared), and the sizes the scaling gives. 150 % is the registry's LogPixels of 144,
// which Wine reads when a process starts: those windows are built in a second run of this binary.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kern/oberflaeche/menue.hpp"
#include "tests/win/app/fernbedienung.hpp"
#include "tests/win/app/formular.hpp"
#include "tests/win/app/schale.hpp"
#include "tests/win/leiste/fenster.hpp"
#include "tests/win/umgebung.hpp"
#include "win/gemeinsam/griff.hpp"

namespace {

using namespace std::chrono_literals;
namespace o = kern::oberflaeche;

// Set to "1" by the parent run and inherited by the second one. Skaliert::SetUp reads it to tell
// whether it is in that second run.
constexpr const wchar_t* SKALIERT = L"TANDOREL_SKALIERT";

class Schirmbilder : public test::Schale {
 protected:
  // Each window opened from the tray's commands, photographed and closed again.
  void alle_fotografieren(const std::string& endung) {
    // The accounts are put straight into the app's state, so no sign-in is needed. They differ on
    // purpose in shape: k1 has a name and a company, k2 only an e-mail address.
    mit([](win::app::App& a) {
      a.konten.konten = {
          {.id = "k1", .server = "https://srv", .nutzer_id = "1", .name = "Erika Mustermann", .firma = "Beispiel GmbH"},
          {.id = "k2", .server = "https://srv", .nutzer_id = "2", .email = "max@example.org"}};
      a.konten.aktiv = "k1";
    });
    struct Fenster {
      std::uint32_t befehl;
      const wchar_t* titel;
      std::string name;
    } fenster[] = {
        {o::EINWILLIGUNG, L"Tandorel: Aufnahme starten", "einwilligung"},
        {o::ANMELDEN, L"Tandorel: Anmelden", "anmeldung"},
        {o::EINSTELLUNGEN, L"Tandorel: Einstellungen", "einstellungen"},
        {0, L"Tandorel: Notiz", "notiz"},
    };
    // One window at a time: open it, find it by its title, photograph it, close it. An ASSERT that
    // fails returns from this method at once, so the later windows are then neither opened nor
    // photographed.
    for (const auto& f : fenster) {
      mit([&](win::app::App& a) {
        if (f.befehl)
          a.befehl(f.befehl);
        else
          a.notiz_zeigen();
      });
      HWND h = test::formular(f.titel);
      ASSERT_TRUE(h) << f.name;
      ASSERT_NO_FATAL_FAILURE(test::fenster::bildschirmfoto(h, "dialog-" + f.name + "-" + endung + ".png"));
      mit([&](win::app::App& a) { a.form_zu(h); });
    }
  }
};

TEST_F(Schirmbilder, Bei100Prozent) {
  // Guards the file names: on a desktop already set to another scaling, the pictures would carry
  // "100" wrongly.
  ASSERT_EQ(app().schriften.dpi, 96u);
  alle_fotografieren("100");
}

// LogPixels for the processes started while it lives; the old value comes back afterwards.
class Punktdichte {
 public:
  static constexpr const wchar_t* SCHLUESSEL = L"Control Panel\\Desktop";
  // Reads the old value before overwriting it. If there is none, alt_ stays empty, and the
  // destructor then deletes the value instead of writing one back.
  explicit Punktdichte(DWORD dpi) {
    DWORD wert = 0;
    DWORD groesse = sizeof(wert);
    if (RegGetValueW(HKEY_CURRENT_USER, SCHLUESSEL, L"LogPixels", RRF_RT_REG_DWORD, nullptr, &wert, &groesse) ==
        ERROR_SUCCESS)
      alt_ = wert;
    RegSetKeyValueW(HKEY_CURRENT_USER, SCHLUESSEL, L"LogPixels", REG_DWORD, &dpi, sizeof(dpi));
  }
  ~Punktdichte() {
    if (alt_)
      RegSetKeyValueW(HKEY_CURRENT_USER, SCHLUESSEL, L"LogPixels", REG_DWORD, &*alt_, sizeof(*alt_));
    else
      RegDeleteKeyValueW(HKEY_CURRENT_USER, SCHLUESSEL, L"LogPixels");
  }

 private:
  std::optional<DWORD> alt_;
};

TEST(SchirmbilderSkaliert, Bei150ProzentInEigenemLauf) {
  wchar_t selbst[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameW(nullptr, selbst, MAX_PATH), 0u);
  // The density and the variable must both be in place before CreateProcessW, and both objects
  // live until the test returns, after the wait. An ASSERT that fails on the way still runs their
  // destructors.
  Punktdichte dichte(144);
  test::Umgebung skaliert(SKALIERT, L"1");
  // The filter must match the whole suite name, so "Skaliert.*" does not select
  // SchirmbilderSkaliert and the child does not start a child of its own. The path is quoted
  // because it may contain blanks, and the string is not const because CreateProcessW may write
  // into the command line.
  std::wstring zeile = L"\"" + std::wstring(selbst) + L"\" --gtest_filter=Skaliert.* --gtest_color=no";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(selbst, zeile.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
      << GetLastError();
  CloseHandle(pi.hThread);
  win::Kerngriff prozess(pi.hProcess);
  ASSERT_EQ(WaitForSingleObject(prozess.get(), 240'000), WAIT_OBJECT_0);
  // 99 stands for "no code read": if GetExitCodeProcess fails, the check for 0 fails too.
  DWORD code = 99;
  GetExitCodeProcess(prozess.get(), &code);
  EXPECT_EQ(code, 0u) << "the run at 144 DPI failed; its output is above";
}

class Skaliert : public Schirmbilder {
 protected:
  // Without the variable the skip returns before Schirmbilder::SetUp, so a normal run builds no
  // shell for this suite.
  void SetUp() override {
    wchar_t puffer[8];
    if (GetEnvironmentVariableW(SKALIERT, puffer, 8) == 0)
      GTEST_SKIP() << "runs in the process SchirmbilderSkaliert starts at 144 DPI";
    Schirmbilder::SetUp();
  }
};

// A negative lfHeight is the character height in pixels without the internal leading, hence the
// negative values expected below. If GetObjectW fails, the result is 0.
int schrifthoehe(HFONT f) {
  LOGFONTW lf{};
  GetObjectW(f, sizeof(lf), &lf);
  return lf.lfHeight;
}

TEST_F(Skaliert, AnderthalbfacheGroessenUndSchirmbilder) {
  ASSERT_EQ(GetDpiForSystem(), 144u) << "Wine did not take LogPixels";
  const auto& s = app().schriften;
  EXPECT_FLOAT_EQ(s.s, 1.5f);
  EXPECT_EQ(schrifthoehe(s.text), -20);
  EXPECT_EQ(schrifthoehe(s.ueberschrift), -30);
  EXPECT_EQ(schrifthoehe(s.code), -44);
  EXPECT_EQ(schrifthoehe(s.klein), -18);
  EXPECT_EQ(schrifthoehe(s.fett), -20);

  mit([](auto& a) { a.befehl(o::EINWILLIGUNG); });
  HWND f = test::formular(L"Tandorel: Aufnahme starten");
  ASSERT_TRUE(f);
  RECT r{};
  GetClientRect(f, &r);
  // A client rectangle starts at 0, so right is the width: 750 / 1.5 = 500 at 100 %. GetWindowRect
  // gives screen coordinates, so the button's size has to be a difference: 240 / 1.5 = 160 wide
  // and 48 / 1.5 = 32 high.
  EXPECT_EQ(r.right, 750);
  RECT knopf{};
  GetWindowRect(GetDlgItem(f, o::id::EINWILLIGUNG_START), &knopf);
  EXPECT_EQ(knopf.right - knopf.left, 240);
  EXPECT_EQ(knopf.bottom - knopf.top, 48);
  mit([&](auto& a) { a.form_zu(f); });

  mit([](auto& a) { a.befehl(o::EINSTELLUNGEN); });
  HWND e = test::formular(L"Tandorel: Einstellungen");
  ASSERT_TRUE(e);
  GetClientRect(e, &r);
  // 1350 pixels wide; on a narrower screen Wine clamps the window to about the screen's width.
  if (GetSystemMetrics(SM_CXSCREEN) > 1400)
    EXPECT_EQ(r.right, 1350);
  else
    EXPECT_LE(r.right, 1350);
  RECT liste{};
  GetWindowRect(GetDlgItem(e, o::id::EINSTELLUNGEN_MIKROFON), &liste);
  EXPECT_EQ(liste.right - liste.left, 612);
  mit([&](auto& a) { a.form_zu(e); });

  // Both windows measured above are closed by now, since this opens them again by the same
  // commands and looks them up by the same titles.
  alle_fotografieren("150");
}

}  // namespace
