/*
 * Checks the switch for starting at login against real registry keys: the command it stores,
 * turning the user's value on and off, and how a machine-wide value overrides it. The fixture
 * creates throwaway roots and passes them in an Ort to zustand, umschalten and benutzer_an, so the
 * real Run keys stay untouched. Tests plant values with setzen, then read the outcome back through
 * benutzerdaten and protokollzeilen. The log's folder is global state: SetUp points it at a
 * temporary folder and TearDown clears it.
 */
#include "win/autostart.hpp"

#include <gtest/gtest.h>
#include <shellapi.h>

#include <fmt/format.h>

#include <random>
#include <vector>

#include "kern/protokoll.hpp"
#include "tests/gemeinsam/datei.hpp"
#include "tests/gemeinsam/temp_ordner.hpp"
#include "win/gemeinsam/text.hpp"

namespace win::autostart {
namespace {

// Splits a command the way Windows does for a started program, so quoting is judged by its effect.
// The strings are copied out before LocalFree, because the list and its texts are one block.
std::vector<std::wstring> argumente(const std::string& kommando) {
  int n = 0;
  LPWSTR* liste = CommandLineToArgvW(text::breit(kommando).c_str(), &n);
  std::vector<std::wstring> ergebnis(liste, liste + n);
  LocalFree(liste);
  return ergebnis;
}

TEST(AutostartBefehl, PfadInAnfuehrungszeichen) {
  wchar_t pfad[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, pfad, MAX_PATH);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(befehl(), fmt::format("\"{}\" --autostart", text::schmal(std::wstring_view(pfad, n))));

  const std::wstring mit_blanks = L"C:\\Program Files\\Tandorel für Jürgen\\Tandorel.exe";
  EXPECT_EQ(argumente(befehl_fuer(mit_blanks)), (std::vector<std::wstring>{mit_blanks, L"--autostart"}));
  // An empty path still gets its pair of quotes, so --autostart stays the second argument.
  EXPECT_EQ(befehl_fuer(L""), "\"\" --autostart");
}

// Both roots are keys of each test's own, opened as handles: the machine-wide one under HKLM when
// Wine's prefix lets us write there, else a second key of the user.
class Autostart : public ::testing::Test {
 protected:
  // Two random numbers in the key name keep runs at the same time apart. The Run key below each
  // root is not created here, so a test that plants nothing starts without even the key, which
  // must count as off.
  void SetUp() override {
    std::random_device zufall;
    wurzel_ = L"Software\\Tandorel-Test-" + std::to_wstring(zufall()) + L"-" + std::to_wstring(zufall());
    ort.benutzer = oeffnen(HKEY_CURRENT_USER, wurzel_ + L"\\Benutzer");
    ort.maschine = oeffnen(HKEY_LOCAL_MACHINE, wurzel_);
    if (!ort.maschine) ort.maschine = oeffnen(HKEY_CURRENT_USER, wurzel_ + L"\\Maschine");
    ASSERT_TRUE(ort.benutzer && ort.maschine);
    ort.schluessel = L"Run";
    kern::protokoll::setze_ordner(protokoll.pfad());
  }
  // Deletes the tree under both roots, as the machine key may lie in either; a tree that is not
  // there just gives an error code that is ignored. The log path is reset under its lock before
  // the member protokoll, and with it the folder, goes away.
  void TearDown() override {
    if (ort.benutzer) RegCloseKey(ort.benutzer);
    if (ort.maschine) RegCloseKey(ort.maschine);
    RegDeleteTreeW(HKEY_CURRENT_USER, wurzel_.c_str());
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, wurzel_.c_str());
    std::lock_guard lock(kern::protokoll::DATEI.sperre);
    kern::protokoll::DATEI.pfad.reset();
  }

  static HKEY oeffnen(HKEY wurzel, const std::wstring& schluessel) {
    HKEY h = nullptr;
    if (RegCreateKeyExW(wurzel, schluessel.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) !=
        ERROR_SUCCESS)
      return nullptr;
    return h;
  }

  // A value as an administrator, or an older version, would have left it.
  void setzen(HKEY wurzel, DWORD typ) {
    const wchar_t text[] = L"\"D:\\Alt\\Tandorel.exe\" --autostart";
    const DWORD zahl = 1;
    const bool ist_text = typ == REG_SZ;
    ASSERT_EQ(RegSetKeyValueW(wurzel, ort.schluessel.c_str(), WERTNAME, typ,
                              ist_text ? static_cast<const void*>(text) : &zahl, ist_text ? sizeof(text) : sizeof(zahl)),
              ERROR_SUCCESS);
  }

  std::string protokollzeilen() const { return test::lesen(protokoll.pfad() / L"protokoll.log"); }

  // bytes goes in as the buffer's size and comes back as the size of the data. RRF_RT_REG_SZ
  // accepts text only, so a value of another type reads as "<fehlt>", just like a missing one.
  std::wstring benutzerdaten(DWORD* bytes) const {
    wchar_t puffer[1024];
    *bytes = sizeof(puffer);
    if (RegGetValueW(ort.benutzer, ort.schluessel.c_str(), WERTNAME, RRF_RT_REG_SZ, nullptr, puffer, bytes) !=
        ERROR_SUCCESS)
      return L"<fehlt>";
    return puffer;
  }

  Ort ort;
  test::TempOrdner protokoll;

 private:
  std::wstring wurzel_;
};

TEST_F(Autostart, AnUndWiederAus) {
  EXPECT_EQ(zustand(ort), Zustand::Aus);
  ASSERT_EQ(umschalten(ort), true);
  EXPECT_EQ(zustand(ort), Zustand::An);
  DWORD bytes = 0;
  const std::wstring daten = benutzerdaten(&bytes);
  EXPECT_EQ(text::schmal(daten), befehl());
  EXPECT_EQ(bytes, (daten.size() + 1) * sizeof(wchar_t)) << "written with its terminating zero";

  // false is the new state, not a failure; a failure leaves the result without a value and fills
  // error(), as the last test shows.
  ASSERT_EQ(umschalten(ort), false);
  EXPECT_EQ(zustand(ort), Zustand::Aus);
  EXPECT_EQ(benutzerdaten(&bytes), L"<fehlt>");

  const std::string zeilen = protokollzeilen();
  EXPECT_NE(zeilen.find("Z Autostart an: " + befehl() + "\n"), std::string::npos) << zeilen;
  EXPECT_NE(zeilen.find("Z Autostart aus: " + befehl() + "\n"), std::string::npos) << zeilen;
}

// The planted path is not that of this binary, so the state rests on a text value being there, not
// on what it says. Toggling therefore removes it rather than updating the path.
TEST_F(Autostart, AlterPfadZaehltAlsAn) {
  setzen(ort.benutzer, REG_SZ);
  EXPECT_EQ(zustand(ort), Zustand::An);
  EXPECT_EQ(umschalten(ort), false);
  EXPECT_FALSE(benutzer_an(ort));
}

TEST_F(Autostart, WertEinesAnderenTypsZaehltAlsAus) {
  setzen(ort.benutzer, REG_DWORD);
  EXPECT_EQ(zustand(ort), Zustand::Aus);
  ASSERT_EQ(umschalten(ort), true) << "the toggle writes over it";
  DWORD bytes = 0;
  EXPECT_EQ(text::schmal(benutzerdaten(&bytes)), befehl());
}

// The toggle still works on the user's value and reports true, but the machine's value decides the
// state. benutzer_an is the way to see the user's own setting beneath it.
TEST_F(Autostart, MaschinenwertHeisstVerwaltet) {
  setzen(ort.maschine, REG_SZ);
  EXPECT_EQ(zustand(ort), Zustand::Verwaltet);
  ASSERT_EQ(umschalten(ort), true);
  EXPECT_EQ(zustand(ort), Zustand::Verwaltet) << "whatever the user's value says";
  EXPECT_TRUE(benutzer_an(ort));
}

// First the number under the machine root alone gives off, then the user's text gives on: a
// machine value of the wrong type neither manages the setting nor hides the user's.
TEST_F(Autostart, MaschinenwertEinesAnderenTypsZaehltNicht) {
  setzen(ort.maschine, REG_DWORD);
  EXPECT_EQ(zustand(ort), Zustand::Aus);
  setzen(ort.benutzer, REG_SZ);
  EXPECT_EQ(zustand(ort), Zustand::An);
}

TEST_F(Autostart, FehlerDerRegistrierungWirdProtokolliert) {
  // Only the copy gets the invalid handle, so TearDown still closes the real one. The value is no
  // open key, so the registry call fails with code 6.
  Ort kaputt = ort;
  kaputt.benutzer = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x1234));
  const auto r = umschalten(kaputt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Registrierung: Fehler 6");  // ERROR_INVALID_HANDLE
  EXPECT_NE(protokollzeilen().find("Z Autostart nicht geändert: Registrierung: Fehler 6\n"), std::string::npos)
      << protokollzeilen();
}

}  // namespace
}  // namespace win::autostart
