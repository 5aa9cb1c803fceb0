// Tandorel.exe as its own process under Wine: instances side by side and stepping aside, the
// missing Media Foundation, and the test run from the recording to the service.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <deque>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "kern/ablage/ablage.hpp"
#include "kern/json.hpp"
#include "kern/konten/konten.hpp"
#include "kern/sha256.hpp"
#include "kern/utf8.hpp"
#include "tests/gemeinsam/temp_ordner.hpp"
#include "tests/gemeinsam/warten.hpp"
#include "tests/win/app/fernbedienung.hpp"
#include "tests/win/dienst.hpp"
#include "tests/win/protokoll.hpp"
#include "tests/win/tonserver.hpp"
#include "tests/win/umgebung.hpp"
#include "win/anmeldedaten.hpp"
#include "win/app/app.hpp"
#include "win/gemeinsam/griff.hpp"

namespace {

using namespace std::chrono_literals;

std::wstring programm(const char* host_pfad) { return test::unter_wine(host_pfad); }
const std::wstring TANDOREL = programm(TANDOREL_EXE);
const std::wstring PROBE = programm(TANDOREL_PROBE_EXE);

struct Prozess {
  win::Kerngriff griff;
  DWORD id = 0;

  // The exit code, or none while it still runs after the deadline.
  std::optional<DWORD> ende(std::chrono::milliseconds frist) const {
    if (WaitForSingleObject(griff.get(), static_cast<DWORD>(frist.count())) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(griff.get(), &code);
    return code;
  }
  HWND hauptfenster(std::chrono::milliseconds frist = 30s) const {
    return test::warte_auf_fenster(win::app::HAUPT_KLASSE, win::app::HAUPT_TITEL, id, frist);
  }
};

using test::protokoll;
using test::zeile_mit;

class Programm : public ::testing::Test {
 protected:
  void TearDown() override {
    for (auto& p : laufende_)
      if (!p.ende(0ms)) {
        TerminateProcess(p.griff.get(), 99);
        WaitForSingleObject(p.griff.get(), 10'000);
      }
  }

  // Starts the program with this data folder (none: the variable unset) and these arguments.
  const Prozess& starten(const std::wstring& exe, const std::optional<std::filesystem::path>& ordner,
                         const std::vector<std::wstring>& args) {
    test::Umgebung daten(L"TANDOREL_DATEN", ordner ? std::optional(ordner->wstring()) : std::nullopt);
    std::wstring zeile = L"\"" + exe + L"\"";
    for (const auto& a : args) zeile += L" \"" + a + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    const BOOL ok = CreateProcessW(exe.c_str(), zeile.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    EXPECT_TRUE(ok) << "CreateProcessW " << GetLastError();
    if (ok) CloseHandle(pi.hThread);
    laufende_.push_back({win::Kerngriff(ok ? pi.hProcess : nullptr), ok ? pi.dwProcessId : 0});
    return laufende_.back();
  }

  test::TempOrdner eins;
  test::TempOrdner zwei;
  test::Umgebung anmeldedaten{L"TANDOREL_ANMELDEDATEN", L"TandorelProgrammtest-" + std::to_wstring(GetCurrentProcessId())};
  test::Umgebung sprache{L"TANDOREL_SPRACHE", L"de"};

 private:
  // A deque: references handed out stay valid as more processes start.
  std::deque<Prozess> laufende_;
};

TEST_F(Programm, ZweiDatenordnerLaufenNebeneinander) {
  const Prozess& a = starten(PROBE, eins.pfad(), {L"--autostart"});
  const Prozess& b = starten(PROBE, zwei.pfad(), {L"--autostart"});
  HWND fa = a.hauptfenster();
  HWND fb = b.hauptfenster();
  ASSERT_TRUE(fa && fb);
  EXPECT_NE(fa, fb);
  PostMessageW(fa, WM_CLOSE, 0, 0);
  PostMessageW(fb, WM_CLOSE, 0, 0);
  EXPECT_EQ(a.ende(30s), 0u);
  EXPECT_EQ(b.ende(30s), 0u);
}

TEST_F(Programm, ZweiteInstanzTrittZurueck) {
  const Prozess& erste = starten(PROBE, eins.pfad(), {L"--autostart"});
  ASSERT_TRUE(erste.hauptfenster());

  // Without arguments it hands the first instance the request for its window and ends at once.
  const Prozess& ohne = starten(PROBE, eins.pfad(), {});
  EXPECT_EQ(ohne.ende(30s), 0u);
  // Wine has no WebView2 Runtime: the first one offers the download page instead of its window.
  HWND frage = test::warte_auf_fenster(L"#32770", L"Tandorel", erste.id);
  ASSERT_TRUE(frage);
  EXPECT_TRUE(test::dialogtext(frage).starts_with("Für das Fenster Tandorel fehlt die Microsoft Edge WebView2 Runtime."))
      << test::dialogtext(frage);
  test::knopf_druecken(frage, IDNO);
  EXPECT_TRUE(test::bis([&] { return zeile_mit(eins.pfad(), "WebView2 fehlt: keine Runtime (nicht installiert)").has_value(); }, 10s));

  // With "--autostart" it only tells the user where the first one is.
  const Prozess& still = starten(PROBE, eins.pfad(), {L"--autostart"});
  HWND box = test::warte_auf_fenster(L"#32770", L"Tandorel", still.id);
  ASSERT_TRUE(box);
  EXPECT_EQ(test::dialogtext(box), "Tandorel läuft schon. Das Symbol finden Sie im Infobereich der Taskleiste.");
  test::knopf_druecken(box, IDOK);
  EXPECT_EQ(still.ende(30s), 0u);
  EXPECT_EQ(erste.ende(0ms), std::nullopt);
}

// Wine's per-program DLL setting turns mfplat.dll off for Tandorel.exe alone, as on Windows N.
class OhneMediaFoundation {
 public:
  static constexpr const wchar_t* SCHLUESSEL = L"Software\\Wine\\AppDefaults\\Tandorel.exe\\DllOverrides";
  OhneMediaFoundation() { RegSetKeyValueW(HKEY_CURRENT_USER, SCHLUESSEL, L"mfplat", REG_SZ, L"", sizeof(wchar_t)); }
  ~OhneMediaFoundation() { RegDeleteKeyValueW(HKEY_CURRENT_USER, SCHLUESSEL, L"mfplat"); }
};

TEST_F(Programm, OhneMediaFoundationEndetMitMeldung) {
  OhneMediaFoundation ohne_mf;
  const Prozess& p = starten(TANDOREL, eins.pfad(), {L"--autostart"});
  HWND box = test::warte_auf_fenster(L"#32770", L"Tandorel", p.id);
  ASSERT_TRUE(box);
  const std::string text = test::dialogtext(box);
  EXPECT_TRUE(text.starts_with("Media Foundation fehlt (Media Foundation: mfplat.dll: ")) << text;
  EXPECT_TRUE(text.ends_with("Unter Windows N bitte das Media Feature Pack installieren.")) << text;
  test::knopf_druecken(box, IDOK);
  EXPECT_EQ(p.ende(30s), 1u);
  EXPECT_TRUE(zeile_mit(eins.pfad(), "Media Foundation: mfplat.dll: ")) << "nicht im Protokoll";
}

TEST_F(Programm, TestlaufOhneEigenenDatenordnerStartetNormal) {
  // An empty TANDOREL_DATEN counts as none; the data folder is then the one in LOCALAPPDATA.
  test::Umgebung lokal(L"LOCALAPPDATA", zwei.pfad().wstring());
  const Prozess& p = starten(PROBE, std::filesystem::path(), {L"--testlauf", L"3", L"--autostart"});
  HWND f = p.hauptfenster();
  ASSERT_TRUE(f);
  const auto ordner = zwei.pfad() / "Tandorel";
  EXPECT_TRUE(test::bis([&] { return zeile_mit(ordner, "--testlauf nur mit TANDOREL_DATEN (eigener Datenordner)").has_value(); }, 10s));
  EXPECT_FALSE(zeile_mit(ordner, "Aufnahme "));
  PostMessageW(f, WM_CLOSE, 0, 0);
  EXPECT_EQ(p.ende(30s), 0u);
}

// The test run against the development service, with an account signed in beforehand.
class Testlauf : public test::Dienst {
 protected:
  void SetUp() override {
    test::Dienst::SetUp();
    if (IsSkipped()) return;
    konto_einrichten(daten.pfad());
  }

  // The test run of this many seconds, with the data folder of the fixture.
  std::optional<Prozess> starten(const std::wstring& exe, std::uint64_t sekunden) {
    test::Umgebung ordner(L"TANDOREL_DATEN", daten.pfad().wstring());
    std::wstring puffer = L"\"" + exe + L"\" --server " + win::text::breit(basis) + L" --testlauf " + std::to_wstring(sekunden);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(exe.c_str(), puffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return std::nullopt;
    CloseHandle(pi.hThread);
    return Prozess{win::Kerngriff(pi.hProcess), pi.dwProcessId};
  }

  std::optional<DWORD> laufen(const std::wstring& exe, std::uint64_t sekunden) {
    const auto p = starten(exe, sekunden);
    if (!p) return std::nullopt;
    // Recording, the upload and at most 120 s of waiting for it.
    const auto code = p->ende(std::chrono::seconds(sekunden + 150));
    if (!code) TerminateProcess(p->griff.get(), 99);
    return code;
  }

  std::vector<kern::ablage::Aufnahme> aufnahmen() {
    auto ablage = kern::ablage::Ablage::oeffnen(daten.pfad(), nullptr);
    return ablage ? (*ablage)->alle() : std::vector<kern::ablage::Aufnahme>{};
  }

  test::TempOrdner daten;
  test::Umgebung anmeldedaten{L"TANDOREL_ANMELDEDATEN", L"TandorelTestlauf-" + std::to_wstring(GetCurrentProcessId())};
  test::Umgebung sprache{L"TANDOREL_SPRACHE", L"de"};
};

TEST_F(Testlauf, NeunSekundenBisZumDienst) {
  if (auto grund = test::ohne_tonserver()) GTEST_SKIP() << *grund;
  EXPECT_EQ(laufen(PROBE, 9), 0u);
  const auto zeilen = protokoll(daten.pfad());
  ASSERT_FALSE(zeilen.empty());
  EXPECT_TRUE(zeilen.back().starts_with("Testlauf fertig: Stand { ausstehend: 0, ")) << zeilen.back();
  EXPECT_TRUE(zeile_mit(daten.pfad(), "Gerätewechsel nachgestellt"));

  const auto liste = aufnahmen();
  ASSERT_EQ(liste.size(), 1u);
  const auto& a = liste.front();
  EXPECT_EQ(a.titel, "Testlauf Windows");
  EXPECT_TRUE(a.lokal_fertig);
  EXPECT_TRUE(a.fertig_gemeldet);
  ASSERT_TRUE(a.server_id);
  // Two gaps of the simulated device change, one per track.
  EXPECT_GE(a.luecken.size(), 2u);
  // Every chunk reached the service as it was stored.
  ASSERT_FALSE(a.hashes.empty());
  for (const auto& [schluessel, hash] : a.hashes) {
    const auto strich = schluessel.find('/');
    const auto antwort = senden("GET", fmt::format("/_steuerung/aufnahmen/{}/stuecke/{}/{}", *a.server_id,
                                                   schluessel.substr(0, strich), schluessel.substr(strich + 1)));
    ASSERT_TRUE(antwort && antwort->status == 200) << schluessel;
    EXPECT_EQ(kern::sha256::sha256_hex(antwort->koerper), hash) << schluessel;
    EXPECT_TRUE(test::als_text(antwort->koerper).starts_with("kodiert ")) << schluessel;
  }
  EXPECT_EQ(a.bestaetigt.size(), a.hashes.size());
}

TEST_F(Testlauf, AuslieferungOhneKodiererEndetSauber) {
  // Wine has no AAC encoder: every chunk is lost, and the service is told what is missing.
  EXPECT_EQ(laufen(TANDOREL, 3), 0u);
  const auto zeilen = protokoll(daten.pfad());
  ASSERT_FALSE(zeilen.empty());
  EXPECT_TRUE(zeilen.back().starts_with("Testlauf fertig: Stand { ")) << zeilen.back();
  EXPECT_TRUE(zeile_mit(daten.pfad(), "Stück system/0 ohne Kodierer, fehlt"));
  const auto liste = aufnahmen();
  ASSERT_EQ(liste.size(), 1u);
  EXPECT_TRUE(liste.front().lokal_fertig);
  EXPECT_TRUE(liste.front().angehalten || liste.front().fertig_gemeldet);
}

// Windows ends the session, or the Restart Manager of an installation asks the program to close: a
// running recording is finished and stored before the handler returns. For the installation the
// program then ends by itself; at a session end Windows ends it.
TEST_F(Testlauf, SitzungsendeSpeichertDieAufnahme) {
  if (auto grund = test::ohne_tonserver()) GTEST_SKIP() << *grund;
  struct Fall {
    LPARAM art;
    bool endet_selbst;
  };
  std::size_t anzahl = 0;
  for (const Fall fall : {Fall{0, false}, Fall{ENDSESSION_CLOSEAPP, true}}) {
    SCOPED_TRACE(fall.art);
    const auto p = starten(PROBE, 600);
    ASSERT_TRUE(p);
    HWND f = p->hauptfenster();
    ASSERT_TRUE(f);
    ASSERT_TRUE(test::bis([&] { return aufnahmen().size() == anzahl + 1; }, 30s));
    ++anzahl;
    DWORD_PTR antwort = 0;
    ASSERT_TRUE(SendMessageTimeoutW(f, WM_QUERYENDSESSION, 0, fall.art, SMTO_NORMAL, 30'000, &antwort));
    EXPECT_EQ(antwort, static_cast<DWORD_PTR>(TRUE));
    ASSERT_TRUE(SendMessageTimeoutW(f, WM_ENDSESSION, TRUE, fall.art, SMTO_NORMAL, 60'000, &antwort));
    // Complete as the handler returns, before the process is gone.
    const auto liste = aufnahmen();
    ASSERT_EQ(liste.size(), anzahl);
    for (const auto& a : liste) {
      EXPECT_TRUE(a.lokal_fertig) << a.id;
      EXPECT_TRUE(a.dauer_ms) << a.id;
      EXPECT_EQ(a.stuecke.size(), 2u) << a.id;
      for (const auto& [spur, zahl] : a.stuecke) EXPECT_GE(zahl, 1u) << a.id << " " << spur << ": das letzte Stück fehlt";
    }
    const auto code = p->ende(fall.endet_selbst ? 30s : 1s);
    EXPECT_EQ(code, fall.endet_selbst ? std::optional<DWORD>(0) : std::nullopt);
    if (!code) TerminateProcess(p->griff.get(), 99);
    p->ende(10s);
    EXPECT_EQ(zeile_mit(daten.pfad(), "Beenden für eine Installation oder ein Update").has_value(), fall.endet_selbst);
  }
}

}  // namespace
