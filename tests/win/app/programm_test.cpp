// Tandorel.exe as its own process under Wine: instances side by side and stepping aside, the
// missing Media Foundation, and the test run from the recording to the service, with its own
// sign-in and its real AAC chunks.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cwctype>
#include <deque>
#include <map>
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
  const Prozess& a = starten(TANDOREL, eins.pfad(), {L"--autostart"});
  const Prozess& b = starten(TANDOREL, zwei.pfad(), {L"--autostart"});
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
  const Prozess& erste = starten(TANDOREL, eins.pfad(), {L"--autostart"});
  ASSERT_TRUE(erste.hauptfenster());

  // Without arguments it hands the first instance the request for its window and ends at once.
  const Prozess& ohne = starten(TANDOREL, eins.pfad(), {});
  EXPECT_EQ(ohne.ende(30s), 0u);
  // Wine has no WebView2 Runtime: the first one offers the download page instead of its window.
  HWND frage = test::warte_auf_fenster(L"#32770", L"Tandorel", erste.id);
  ASSERT_TRUE(frage);
  EXPECT_TRUE(test::dialogtext(frage).starts_with("Für das Fenster Tandorel fehlt die Microsoft Edge WebView2 Runtime."))
      << test::dialogtext(frage);
  test::knopf_druecken(frage, IDNO);
  EXPECT_TRUE(test::bis([&] { return zeile_mit(eins.pfad(), "WebView2 fehlt: keine Runtime (nicht installiert)").has_value(); }, 10s));

  // With "--autostart" it only tells the user where the first one is.
  const Prozess& still = starten(TANDOREL, eins.pfad(), {L"--autostart"});
  HWND box = test::warte_auf_fenster(L"#32770", L"Tandorel", still.id);
  ASSERT_TRUE(box);
  EXPECT_EQ(test::dialogtext(box), "Tandorel läuft schon. Das Symbol finden Sie im Infobereich der Taskleiste.");
  test::knopf_druecken(box, IDOK);
  EXPECT_EQ(still.ende(30s), 0u);
  EXPECT_EQ(erste.ende(0ms), std::nullopt);

  // The same folder written otherwise, in capitals and with a trailing backslash, is the same
  // folder: the second one steps aside rather than recover the first one's recordings.
  std::wstring anders = eins.pfad().wstring();
  std::transform(anders.begin(), anders.end(), anders.begin(), [](wchar_t z) { return towupper(z); });
  anders += L"\\";
  const Prozess& gross = starten(TANDOREL, std::filesystem::path(anders), {L"--autostart"});
  HWND hinweis = test::warte_auf_fenster(L"#32770", L"Tandorel", gross.id);
  ASSERT_TRUE(hinweis);
  test::knopf_druecken(hinweis, IDOK);
  EXPECT_EQ(gross.ende(30s), 0u);
  EXPECT_EQ(erste.ende(0ms), std::nullopt);
}

TEST_F(Programm, TestlaufOhneEigenenDatenordnerStartetNormal) {
  // An empty TANDOREL_DATEN counts as none; the data folder is then the one in LOCALAPPDATA.
  test::Umgebung lokal(L"LOCALAPPDATA", zwei.pfad().wstring());
  const Prozess& p = starten(TANDOREL, std::filesystem::path(), {L"--testlauf", L"3", L"--autostart"});
  HWND f = p.hauptfenster();
  ASSERT_TRUE(f);
  const auto ordner = zwei.pfad() / "Tandorel";
  EXPECT_TRUE(test::bis([&] { return zeile_mit(ordner, "--testlauf nur mit TANDOREL_DATEN (eigener Datenordner)").has_value(); }, 10s));
  EXPECT_FALSE(zeile_mit(ordner, "Aufnahme "));
  PostMessageW(f, WM_CLOSE, 0, 0);
  EXPECT_EQ(p.ende(30s), 0u);
}

// Wine's per-program DLL setting turns mfplat.dll off for Tandorel.exe alone, as on Windows N.
class OhneMediaFoundation {
 public:
  static constexpr const wchar_t* SCHLUESSEL = L"Software\\Wine\\AppDefaults\\Tandorel.exe\\DllOverrides";
  OhneMediaFoundation() { RegSetKeyValueW(HKEY_CURRENT_USER, SCHLUESSEL, L"mfplat", REG_SZ, L"", sizeof(wchar_t)); }
  ~OhneMediaFoundation() { RegDeleteKeyValueW(HKEY_CURRENT_USER, SCHLUESSEL, L"mfplat"); }
};

// The test run against the development service. The fixture's data folder has no account until a
// test sets one up.
class Testlauf : public test::Dienst {
 protected:
  // The test run of this many seconds, with the data folder of the fixture.
  std::optional<Prozess> starten(std::uint64_t sekunden, const std::string& server = {}) {
    test::Umgebung umgebung(L"TANDOREL_DATEN", ordner.wstring());
    std::wstring puffer = L"\"" + TANDOREL + L"\" --server " + win::text::breit(server.empty() ? basis : server) +
                          L" --testlauf " + std::to_wstring(sekunden);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(TANDOREL.c_str(), puffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
      return std::nullopt;
    CloseHandle(pi.hThread);
    return Prozess{win::Kerngriff(pi.hProcess), pi.dwProcessId};
  }

  // The exit code; none when it still ran `frist` after the recording's end (it is then ended).
  std::optional<DWORD> laufen(std::uint64_t sekunden, const std::string& server = {},
                              std::chrono::seconds frist = std::chrono::seconds(150)) {
    const auto p = starten(sekunden, server);
    if (!p) return std::nullopt;
    const auto code = p->ende(std::chrono::seconds(sekunden) + frist);
    if (!code) TerminateProcess(p->griff.get(), 99);
    return code;
  }

  std::vector<kern::ablage::Aufnahme> aufnahmen() {
    auto ablage = kern::ablage::Ablage::oeffnen(ordner, nullptr);
    return ablage ? (*ablage)->alle() : std::vector<kern::ablage::Aufnahme>{};
  }

  // The one recording, finished, reported, and every chunk at the service as it was stored, where
  // it is an MP4 file of the track's channel count.
  kern::json::Wert beim_dienst_angekommen() {
    const auto liste = aufnahmen();
    EXPECT_EQ(liste.size(), 1u);
    if (liste.size() != 1) return nullptr;
    const auto& a = liste.front();
    EXPECT_EQ(a.titel, "Testlauf Windows");
    EXPECT_TRUE(a.lokal_fertig);
    EXPECT_TRUE(a.fertig_gemeldet);
    EXPECT_TRUE(a.server_id);
    if (!a.server_id) return nullptr;
    EXPECT_FALSE(a.hashes.empty());
    EXPECT_EQ(a.bestaetigt.size(), a.hashes.size());
    const auto zustand = steuern("GET", "zustand");
    const auto& beim_dienst = zustand["aufnahmen"][*a.server_id];
    for (const auto& [schluessel, hash] : a.hashes) {
      const auto strich = schluessel.find('/');
      const auto& stueck = beim_dienst["stuecke"][schluessel.substr(0, strich)][schluessel.substr(strich + 1)];
      EXPECT_EQ(stueck.value("sha256", ""), hash) << schluessel;
    }
    EXPECT_EQ(steuern("GET", "befunde")["befunde"], kern::json::Wert::array()) << "Befunde des Dienstes";
    return beim_dienst;
  }

  test::TempOrdner daten;
  // The data folder of the runs: the fixture's, unless a test takes one of its own.
  std::filesystem::path ordner = daten.pfad();
  test::Umgebung anmeldedaten{L"TANDOREL_ANMELDEDATEN", L"TandorelTestlauf-" + std::to_wstring(GetCurrentProcessId())};
  test::Umgebung sprache{L"TANDOREL_SPRACHE", L"de"};
};

// A fresh data folder: the test run signs in by itself with the device grant, which the service
// confirms automatically, records with FFmpeg's encoder and delivers everything.
TEST_F(Testlauf, MeldetSichSelbstAnUndBringtDieAufnahmeZumDienst) {
  if (auto grund = test::ohne_tonserver()) GTEST_SKIP() << *grund;
  steuern("POST", "einstellungen", {{"auto_bestaetigen", true}, {"intervall_s", 1}});
  EXPECT_EQ(laufen(9), 0u);
  const auto zeilen = protokoll(daten.pfad());
  ASSERT_FALSE(zeilen.empty());
  EXPECT_TRUE(zeilen.back().starts_with("Testlauf fertig: Stand { ausstehend: 0, ")) << zeilen.back();
  EXPECT_TRUE(zeile_mit(daten.pfad(), "Testlauf: kein Konto, Anmeldung bei " + basis));
  EXPECT_TRUE(zeile_mit(daten.pfad(), "Testlauf: Code bestätigen unter " + basis + "/geraet?user_code="));
  EXPECT_TRUE(zeile_mit(daten.pfad(), "Angemeldet als erika.mustermann@example.org"));
  EXPECT_TRUE(zeile_mit(daten.pfad(), "Gerätewechsel nachgestellt"));
  // Wine's Media Foundation has no AAC encoder; its own error is the reason.
  const auto wahl = zeile_mit(daten.pfad(), "Kodierer: ");
  ASSERT_TRUE(wahl);
  EXPECT_TRUE(wahl->starts_with("Kodierer: FFmpeg ")) << *wahl;
  EXPECT_FALSE(zeile_mit(daten.pfad(), "ohne Kodierer"));

  const auto konten = kern::konten::Konten::lesen(daten.pfad());
  ASSERT_EQ(konten.konten.size(), 1u);
  EXPECT_EQ(konten.aktiv, konten.konten.front().id);
  const auto liste = aufnahmen();
  ASSERT_EQ(liste.size(), 1u);
  EXPECT_EQ(liste.front().konto, konten.aktiv);
  // Two gaps of the simulated device change, one per track.
  EXPECT_GE(liste.front().luecken.size(), 2u);
  beim_dienst_angekommen();
}

// What the listener hears: 65 s of the test server's 440 Hz microphone, decoded natively on the
// host, chunk by chunk, to exactly the frames each chunk holds.
TEST_F(Testlauf, FuenfundsechzigSekundenKlingenWieAufgenommen) {
  if (auto grund = test::ohne_tonserver()) GTEST_SKIP() << *grund;
  konto_einrichten(daten.pfad());
  EXPECT_EQ(laufen(65), 0u);
  const auto beim_dienst = beim_dienst_angekommen();
  ASSERT_TRUE(beim_dienst.is_object());
  const auto a = aufnahmen().front();
  const std::string ordner = beim_dienst.value("ordnerPfad", "");
  std::map<std::string, std::vector<std::uint64_t>> frames;
  for (const auto& [spur, kanaele] : {std::pair<std::string, int>{"system", 2}, {"mic", 1}}) {
    ASSERT_EQ(a.stuecke.at(spur), 3u) << spur;
    for (std::uint32_t nr = 0; nr < 3; ++nr) {
      SCOPED_TRACE(fmt::format("{}/{}", spur, nr));
      const std::string datei = beim_dienst["stuecke"][spur][std::to_string(nr)].value("datei", "");
      const auto e = test::host(fmt::format("/usr/bin/python3 '{}/werkzeug/dienst/aac_pruefen.py' '{}/{}' {}",
                                            TANDOREL_QUELLE, ordner, datei, kanaele),
                                std::chrono::seconds(60));
      ASSERT_TRUE(e);
      ASSERT_EQ(e->code, 0) << e->ausgabe;
      const auto g = kern::json::lies(e->ausgabe);
      ASSERT_TRUE(g.is_object()) << e->ausgabe;
      EXPECT_EQ(g.value("kanaele", 0), kanaele);
      EXPECT_EQ(g["befund"], nullptr);
      const auto gehoert = g.value("frames", std::uint64_t{0});
      EXPECT_EQ(gehoert, g.value("angegeben_frames", std::uint64_t{1}));
      frames[spur].push_back(gehoert);
      if (spur == "mic" && nr < 2) {
        // The sound server's tone, loud. Wine's capture path converts its rate a little off and
        // loses samples on a loaded machine, which bends the measured pitch by up to a few per cent.
        ASSERT_TRUE(g["frequenz_hz"].is_number()) << e->ausgabe;
        EXPECT_NEAR(g.value("frequenz_hz", 0.0), 440.0, 440.0 * 0.05) << e->ausgabe;
        EXPECT_GT(g.value("pegel", 0), 4000) << e->ausgabe;
      }
    }
  }
  // Two full chunks, then the rest; both tracks on one time line, at least as long as the
  // recording. (Under Wine the microphone arrives in bursts and its padding can run ahead of the
  // time line; the tracks then end together at the later frame.)
  for (const auto& [spur, liste] : frames) {
    EXPECT_EQ(liste[0], 1'440'000u) << spur;
    EXPECT_EQ(liste[1], 1'440'000u) << spur;
  }
  EXPECT_EQ(frames["system"][2], frames["mic"][2]);
  ASSERT_TRUE(a.dauer_ms);
  const double gesamt = 2'880'000.0 + static_cast<double>(frames["mic"][2]);
  EXPECT_GE(gesamt, static_cast<double>(*a.dauer_ms) * 48 - 48);
}

TEST_F(Testlauf, OhneMediaFoundationNimmtFfmpeg) {
  if (auto grund = test::ohne_tonserver()) GTEST_SKIP() << *grund;
  OhneMediaFoundation ohne_mf;
  konto_einrichten(daten.pfad());
  // No box stops it: the test run ends by itself.
  EXPECT_EQ(laufen(3), 0u);
  EXPECT_TRUE(zeile_mit(daten.pfad(), "Media Foundation: mfplat.dll: "));
  const auto wahl = zeile_mit(daten.pfad(), "Kodierer: ");
  ASSERT_TRUE(wahl);
  EXPECT_TRUE(wahl->starts_with("Kodierer: FFmpeg ")) << *wahl;
  EXPECT_NE(wahl->find(" (Media Foundation: mfplat.dll: "), std::string::npos) << *wahl;
  beim_dienst_angekommen();
}

// Nothing can arrive: the test run says why at once instead of waiting out its two minutes, and
// ends with code 2.
TEST_F(Testlauf, UnerreichbarerDienstEndetSofortMitGrund) {
  struct Fall {
    bool konto;
    const char* grund;
  };
  for (const Fall f : {Fall{true, "Testlauf vergeblich: Dienst nicht erreichbar: Netz: "},
                       Fall{false, "Testlauf vergeblich: Anmeldung fehlgeschlagen: "}}) {
    SCOPED_TRACE(f.grund);
    test::TempOrdner eigener;
    ordner = eigener.pfad();
    // Port 1 of the loopback: nothing listens there.
    const std::string weg = "http://127.0.0.1:1";
    if (f.konto) {
      // An account whose service has gone away since it signed in.
      konto_einrichten(ordner);
      auto konten = kern::konten::Konten::lesen(ordner);
      ASSERT_EQ(konten.konten.size(), 1u);
      konten.konten.front().server = weg;
      konten.sichern();
    }
    EXPECT_EQ(laufen(3, weg, std::chrono::seconds(60)), 2u);
    EXPECT_TRUE(zeile_mit(ordner, f.grund));
    // The queue's retries may still be logged after it.
    EXPECT_TRUE(zeile_mit(ordner, "Testlauf fertig: Stand { "));
  }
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
  konto_einrichten(daten.pfad());
  std::size_t anzahl = 0;
  for (const Fall fall : {Fall{0, false}, Fall{ENDSESSION_CLOSEAPP, true}}) {
    SCOPED_TRACE(fall.art);
    const auto p = starten(600);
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
