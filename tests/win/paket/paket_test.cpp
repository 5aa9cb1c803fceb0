// The installer packages under Wine's msiexec, from install through upgrade to removal: the files,
// the shortcut and the entry under installed programs, read from the prefix's profile and registry;
// the installed program's test run; the data folder, which no package ever touches.

#include <gtest/gtest.h>
#include <windows.h>
#include <msi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kern/ffmpeg/kodierer.hpp"
#include "kern/sha256.hpp"
#include "tests/gemeinsam/datei.hpp"
#include "tests/win/dienst.hpp"
#include "tests/win/tonserver.hpp"
#include "tests/win/umgebung.hpp"
#include "win/autostart.hpp"
#include "win/gemeinsam/com.hpp"
#include "win/gemeinsam/griff.hpp"
#include "win/gemeinsam/text.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const wchar_t* FAMILIE = L"{5D0C6A2E-3B7F-4C1E-9A52-7E1F0B8D4C31}";
// msiexec's answer when a launch condition refuses the package.
constexpr DWORD ABGELEHNT = ERROR_INSTALL_FAILURE;

const std::wstring PAKET = test::unter_wine(TANDOREL_PAKET);
const std::wstring PAKET_NEU = test::unter_wine(TANDOREL_PAKET_NEU);
const std::wstring PAKET_NOCHMAL = test::unter_wine(TANDOREL_PAKET_NOCHMAL);
const std::wstring PAKET_MASCHINE = test::unter_wine(TANDOREL_PAKET_MASCHINE);

fs::path bekannter_ordner(REFKNOWNFOLDERID id) {
  PWSTR pfad = nullptr;
  fs::path ergebnis;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &pfad))) ergebnis = pfad;
  CoTaskMemFree(pfad);
  return ergebnis;
}

std::optional<DWORD> ausfuehren(std::wstring zeile, std::chrono::milliseconds frist) {
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, zeile.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return std::nullopt;
  CloseHandle(pi.hThread);
  win::Kerngriff p(pi.hProcess);
  if (WaitForSingleObject(p.get(), static_cast<DWORD>(frist.count())) != WAIT_OBJECT_0) {
    TerminateProcess(p.get(), 99);
    return std::nullopt;
  }
  DWORD code = 0;
  GetExitCodeProcess(p.get(), &code);
  return code;
}

// Silently, as software distribution runs it, with a log beside the test's artefacts.
std::optional<DWORD> msiexec(const std::wstring& was, const std::wstring& paket, const std::wstring& mehr = L"") {
  static int nummer = 0;
  const fs::path protokoll = fs::path(TANDOREL_ARTEFAKTE) / ("msiexec-" + std::to_string(++nummer) + ".log");
  fs::create_directories(protokoll.parent_path());
  return ausfuehren(L"msiexec.exe " + was + L" \"" + paket + L"\" /qn " + mehr + L" /l*v \"" +
                        test::unter_wine(protokoll.string()) + L"\"",
                    300s);
}

struct Produkt {
  std::string code, name, fassung, hersteller;
  fs::path symbol;
};

std::string produktangabe(const std::wstring& code, const wchar_t* angabe) {
  wchar_t puffer[1024];
  DWORD laenge = 1024;
  if (MsiGetProductInfoW(code.c_str(), angabe, puffer, &laenge) != ERROR_SUCCESS) return {};
  return win::text::schmal({puffer, laenge});
}

// Every installed Tandorel, as the list of installed programs shows it.
std::vector<Produkt> installiert() {
  std::vector<Produkt> liste;
  wchar_t code[39];
  for (DWORD i = 0; MsiEnumRelatedProductsW(FAMILIE, 0, i, code) == ERROR_SUCCESS; ++i)
    liste.push_back({win::text::schmal(code), produktangabe(code, INSTALLPROPERTY_INSTALLEDPRODUCTNAME),
                     produktangabe(code, INSTALLPROPERTY_VERSIONSTRING), produktangabe(code, INSTALLPROPERTY_PUBLISHER),
                     win::text::breit(produktangabe(code, INSTALLPROPERTY_PRODUCTICON))});
  return liste;
}

struct Verknuepfung {
  fs::path ziel, symbol;
};

std::optional<Verknuepfung> verknuepfung_lesen(const fs::path& datei) {
  win::Com<IShellLinkW> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.setzen_void())))
    return std::nullopt;
  win::Com<IPersistFile> persistent;
  if (FAILED(link.abfragen(persistent)) || FAILED(persistent->Load(datei.c_str(), STGM_READ))) return std::nullopt;
  wchar_t ziel[MAX_PATH];
  wchar_t symbol[MAX_PATH];
  int index = 0;
  if (FAILED(link->GetPath(ziel, MAX_PATH, nullptr, 0)) || FAILED(link->GetIconLocation(symbol, MAX_PATH, &index)))
    return std::nullopt;
  return Verknuepfung{ziel, symbol};
}

std::optional<std::string> lauf_wert(HKEY wurzel) {
  wchar_t puffer[1024];
  DWORD groesse = sizeof(puffer);
  if (RegGetValueW(wurzel, win::autostart::RUN, win::autostart::WERTNAME, RRF_RT_REG_SZ, nullptr, puffer, &groesse) !=
      ERROR_SUCCESS)
    return std::nullopt;
  return win::text::schmal(puffer);
}

// The user's own autostart entry, as the program writes it.
bool autostart_einrichten(const fs::path& programm) {
  const std::wstring befehl = win::text::breit(win::autostart::befehl_fuer(programm.wstring()));
  return RegSetKeyValueW(HKEY_CURRENT_USER, win::autostart::RUN, win::autostart::WERTNAME, REG_SZ, befehl.c_str(),
                         static_cast<DWORD>((befehl.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// Every file below the folder with a hash of its content.
std::map<std::string, std::string> abbild(const fs::path& ordner) {
  std::map<std::string, std::string> dateien;
  for (const auto& e : fs::recursive_directory_iterator(ordner))
    if (e.is_regular_file())
      dateien[fs::relative(e.path(), ordner).generic_string()] = kern::sha256::sha256_hex(test::lesen(e.path()));
  return dateien;
}

bool unter_wine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

class Paket : public test::Dienst {
 protected:
  void SetUp() override {
    if (GetEnvironmentVariableW(L"TANDOREL_PAKETTEST", nullptr, 0) == 0)
      GTEST_SKIP() << "installiert in den Wine-Präfix: ctest führt das im eigenen Präfix aus (win_paket)";
    test::Dienst::SetUp();
    if (IsSkipped()) return;
    aufraeumen();
    // The prefix is this test's own: no data of an earlier run for the test run to wait on.
    std::error_code fehler;
    fs::remove_all(daten, fehler);
  }
  void TearDown() override {
    if (!IsSkipped()) aufraeumen();
  }

  // Whatever an earlier, broken run left installed.
  static void aufraeumen() {
    for (const auto& p : installiert()) (void)ausfuehren(L"msiexec.exe /x " + win::text::breit(p.code) + L" /qn", 300s);
    RegDeleteKeyValueW(HKEY_CURRENT_USER, win::autostart::RUN, win::autostart::WERTNAME);
  }

  const fs::path lokal = bekannter_ordner(FOLDERID_LocalAppData);
  const fs::path programm = lokal / "Programs" / "Tandorel" / "Tandorel.exe";
  const fs::path verknuepfung = bekannter_ordner(FOLDERID_Programs) / "Tandorel.lnk";
  const fs::path daten = lokal / "Tandorel";
  test::Umgebung anmeldedaten{L"TANDOREL_ANMELDEDATEN", L"TandorelPaket-" + std::to_wstring(GetCurrentProcessId())};
  test::Umgebung sprache{L"TANDOREL_SPRACHE", L"de"};
};

TEST_F(Paket, InstallierenAktualisierenEntfernen) {
  ASSERT_EQ(msiexec(L"/i", PAKET), 0u);
  ASSERT_TRUE(fs::exists(programm)) << programm;
  EXPECT_EQ(test::lesen(programm), test::lesen(test::unter_wine(TANDOREL_EXE)));
  ASSERT_TRUE(fs::exists(verknuepfung)) << verknuepfung;
  const auto eintrag = verknuepfung_lesen(verknuepfung);
  ASSERT_TRUE(eintrag);
  EXPECT_EQ(eintrag->ziel, programm);
  EXPECT_TRUE(fs::exists(eintrag->symbol)) << eintrag->symbol;
  auto liste = installiert();
  ASSERT_EQ(liste.size(), 1u);
  EXPECT_EQ(liste[0].name, "Tandorel");
  EXPECT_EQ(liste[0].fassung, TANDOREL_PAKET_FASSUNG);
  EXPECT_EQ(liste[0].hersteller, "Tandorel");
  EXPECT_TRUE(fs::exists(liste[0].symbol)) << liste[0].symbol;
  // FFmpeg's notice, with the exact version, and its licence go with the program it is linked into.
  const std::string lizenz = test::lesen(programm.parent_path() / "FFmpeg-Lizenz.txt");
  EXPECT_NE(lizenz.find("Tandorel enthält FFmpeg " + kern::ffmpeg::fassung() + " "), std::string::npos) << lizenz.substr(0, 200);
  EXPECT_NE(lizenz.find("GNU LESSER GENERAL PUBLIC LICENSE"), std::string::npos);

  // The installed program's test run, with its data in the usual place.
  fs::create_directories(daten);
  konto_einrichten(daten);
  {
    test::Umgebung ordner(L"TANDOREL_DATEN", daten.wstring());
    EXPECT_EQ(ausfuehren(L"\"" + programm.wstring() + L"\" --server " + win::text::breit(basis) + L" --testlauf 3", 200s), 0u);
  }
  EXPECT_TRUE(test::lesen(daten / "protokoll.log").find("Testlauf fertig: ") != std::string::npos);
  // A chunk not yet sent must outlive every package.
  fs::create_directories(daten / "aufnahmen" / "unversandt");
  test::schreiben(daten / "aufnahmen" / "unversandt" / "system-00000.enc", "noch nicht übertragen");
  const auto vorher = abbild(daten);
  ASSERT_TRUE(vorher.contains("aufnahmen/unversandt/system-00000.enc"));

  ASSERT_EQ(msiexec(L"/i", PAKET_NEU), 0u);
  liste = installiert();
  ASSERT_EQ(liste.size(), 1u) << "die ältere Fassung bleibt nicht daneben";
  EXPECT_EQ(liste[0].fassung, TANDOREL_PAKET_NEU_FASSUNG);
  EXPECT_TRUE(fs::exists(programm));
  EXPECT_TRUE(fs::exists(verknuepfung));
  EXPECT_EQ(abbild(daten), vorher);

  // The same package again changes nothing; another build of that version and an older one are refused.
  EXPECT_EQ(msiexec(L"/i", PAKET_NEU), 0u);
  EXPECT_EQ(msiexec(L"/i", PAKET_NOCHMAL), ABGELEHNT);
  EXPECT_EQ(msiexec(L"/i", PAKET), ABGELEHNT);
  liste = installiert();
  ASSERT_EQ(liste.size(), 1u);
  EXPECT_EQ(liste[0].fassung, TANDOREL_PAKET_NEU_FASSUNG);

  ASSERT_TRUE(autostart_einrichten(programm));
  ASSERT_EQ(msiexec(L"/x", PAKET_NEU), 0u);
  EXPECT_FALSE(fs::exists(programm));
  EXPECT_FALSE(fs::exists(programm.parent_path()));
  EXPECT_FALSE(fs::exists(verknuepfung));
  EXPECT_TRUE(installiert().empty());
  EXPECT_EQ(lauf_wert(HKEY_CURRENT_USER), std::nullopt);
  EXPECT_EQ(abbild(daten), vorher);
}

TEST_F(Paket, AktualisierungBehaeltDenAutostart) {
  // Windows removes the older version with UPGRADINGPRODUCTCODE set, which keeps the entry.
  if (unter_wine()) GTEST_SKIP() << "Wines msiexec entfernt die ältere Fassung ohne UPGRADINGPRODUCTCODE";
  ASSERT_EQ(msiexec(L"/i", PAKET), 0u);
  ASSERT_TRUE(autostart_einrichten(programm));
  ASSERT_EQ(msiexec(L"/i", PAKET_NEU), 0u);
  EXPECT_EQ(lauf_wert(HKEY_CURRENT_USER), win::autostart::befehl_fuer(programm.wstring()));
}

TEST_F(Paket, FuerAlleMitAutostartDesAdministrators) {
  const fs::path ort = bekannter_ordner(FOLDERID_ProgramFiles) / "Tandorel" / "Tandorel.exe";
  // Wine's msiexec resolves the Start menu to the user's own even for a machine-wide package.
  const fs::path fuer_alle = bekannter_ordner(unter_wine() ? FOLDERID_Programs : FOLDERID_CommonPrograms) / "Tandorel.lnk";
  // Without being asked, the package leaves autostart to each user.
  ASSERT_EQ(msiexec(L"/i", PAKET_MASCHINE), 0u);
  EXPECT_TRUE(fs::exists(ort)) << ort;
  EXPECT_TRUE(fs::exists(fuer_alle)) << fuer_alle;
  EXPECT_EQ(lauf_wert(HKEY_LOCAL_MACHINE), std::nullopt);
  ASSERT_EQ(msiexec(L"/x", PAKET_MASCHINE), 0u);

  ASSERT_EQ(msiexec(L"/i", PAKET_MASCHINE, L"ADDLOCAL=ALL"), 0u);
  EXPECT_EQ(lauf_wert(HKEY_LOCAL_MACHINE), win::autostart::befehl_fuer(ort.wstring()));
  EXPECT_EQ(win::autostart::zustand(), win::autostart::Zustand::Verwaltet);
  ASSERT_EQ(msiexec(L"/x", PAKET_MASCHINE), 0u);
  EXPECT_FALSE(fs::exists(ort));
  EXPECT_FALSE(fs::exists(fuer_alle));
  EXPECT_EQ(lauf_wert(HKEY_LOCAL_MACHINE), std::nullopt);
  EXPECT_TRUE(installiert().empty());
}

}  // namespace
