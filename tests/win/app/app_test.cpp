// The shell in the test process: tray tip and menu in each state, the commands, the recording
// flows with quitting and session end, and the second instance.

#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <fmt/format.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "kern/ablage/kennung.hpp"
#include "kern/einstellungen.hpp"
#include "kern/json.hpp"
#include "kern/zeit.hpp"
#include "tests/gemeinsam/datei.hpp"
#include "tests/gemeinsam/warten.hpp"
#include "tests/win/app/fernbedienung.hpp"
#include "tests/win/app/formular.hpp"
#include "tests/win/app/menue_lesen.hpp"
#include "tests/win/app/schale.hpp"
#include "tests/win/tonserver.hpp"
#include "win/anmeldedaten.hpp"
#include "win/autostart.hpp"
#include "win/mikrofon.hpp"
#include "win/rekorder.hpp"

namespace {

using namespace std::chrono_literals;
using test::enthaelt;
using test::im_protokoll;
using test::pumpen_bis;
using test::pumpen_fuer;
namespace o = kern::oberflaeche;

// Exercises the shell by commands and window messages, as Windows and the user would, and judges
// it by the tray tip, the menu, the log and the stored records. The tests share the shell's
// thread: mit() hands them the App for a call, and messages arriving meanwhile are put off until
// the test pumps. A stop by command finishes on another thread, so tests wait for abschluss_laeuft
// to fall or the main window to go, except where a session end has to do that waiting itself.
// menue() turns the current menu into text lines and frees it.
std::vector<std::string> menue(win::app::App& app) {
  HMENU m = app.menue_bauen();
  auto z = test::menue_zeilen(m);
  DestroyMenu(m);
  return z;
}

// Gives nothing both for an empty store and for several recordings, so asserting the result also
// checks that there is exactly one.
std::optional<kern::ablage::Aufnahme> einzige_aufnahme(win::app::App& app) {
  const auto alle = app.ablage->alle();
  if (alle.size() != 1) return std::nullopt;
  return alle.front();
}

using Schale = test::Schale;

TEST_F(Schale, LeerlaufOhneAnmeldung) {
  EXPECT_EQ(app().tipp, L"Tandorel: Nicht angemeldet");
  const auto z = menue(app());
  ASSERT_GE(z.size(), 6u);
  // A line consists of the label, the command number in brackets and then a state such as standard
  // or grau; a submenu ends in > and has no number.
  EXPECT_EQ(z[0], "Tandorel öffnen [14] standard");
  EXPECT_EQ(z[2], "Tandorel: Nicht angemeldet [0] grau");
  EXPECT_EQ(z[5], "Aufnahme starten … [1]");
  EXPECT_TRUE(enthaelt(z, "Anmelden … [4]"));
  EXPECT_TRUE(enthaelt(z, "Letzte Aufnahmen >"));
  EXPECT_FALSE(enthaelt(z, "Nächste Termine >"));
  EXPECT_TRUE(im_protokoll(daten.pfad(), "Tandorel 0.1.0 gestartet, Server "));
}

// Recording, paused, finishing, and idle again, as the tray shows them.
class SchaleMitTon : public Schale {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, so without the sound server no shell is started.
    if (auto grund = test::ohne_tonserver()) GTEST_SKIP() << *grund;
    Schale::SetUp();
  }
};

TEST_F(SchaleMitTon, TippUndMenueWaehrendDerAufnahme) {
  mit([](auto& a) { ASSERT_TRUE(a.aufnahme_starten("Planung")); });
  pumpen_fuer(1200ms);
  // Refreshes the tip now, so that it shows the running time. The comparison stops after 00:0,
  // which lets 00:01 pass as well as a slower 00:03.
  mit([](auto& a) { a.symbol_setzen(false); });
  EXPECT_TRUE(app().tipp.starts_with(L"Tandorel: Nimmt auf, 00:0")) << win::text::schmal(app().tipp);
  auto z = menue(app());
  EXPECT_EQ(z[5], "Pause [2]");
  EXPECT_EQ(z[6], "Aufnahme beenden [3]");
  EXPECT_EQ(z[7], "Notiz zu diesem Moment … [9]");
  // TANDOREL_DATEN is set: the test command is offered.
  EXPECT_EQ(z[8], "Test: Gerätewechsel nachstellen [7]");

  // The same command pauses and resumes; the menu line at index 5 changes its label but keeps the
  // number 2.
  mit([](auto& a) { a.befehl(o::PAUSE); });
  EXPECT_TRUE(app().tipp.starts_with(L"Tandorel: Pausiert, 00:0")) << win::text::schmal(app().tipp);
  EXPECT_EQ(menue(app())[5], "Fortsetzen [2]");
  mit([](auto& a) { a.befehl(o::PAUSE); });
  EXPECT_EQ(menue(app())[5], "Pause [2]");

  mit([](auto& a) { a.befehl(o::BEENDEN); });
  // Read without pumping in between: the command returns while the stop is still under way.
  EXPECT_EQ(app().tipp, L"Tandorel: Aufnahme wird abgeschlossen");
  EXPECT_EQ(menue(app())[5], "Aufnahme wird abgeschlossen … [0] grau");
  // A second start while finishing is refused.
  mit([](auto& a) {
    auto r = a.aufnahme_starten("Noch eine");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Es läuft schon eine Aufnahme");
  });

  ASSERT_TRUE(pumpen_bis([&] { return !app().abschluss_laeuft; }));
  EXPECT_EQ(app().tipp, L"Tandorel: Nicht angemeldet");
  const auto a = einzige_aufnahme(app());
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->lokal_fertig);
  EXPECT_EQ(a->titel, "Planung");
  EXPECT_EQ(a->spuren, (std::vector<std::string>{"system", "mic"}));
  // After these few seconds both tracks have one piece. Pieces are numbered from zero, hence
  // mic-00000.enc below for a count of 1.
  EXPECT_EQ(a->stuecke.at("system"), 1u);
  EXPECT_EQ(a->stuecke.at("mic"), 1u);
  EXPECT_TRUE(std::filesystem::exists(daten.pfad() / "aufnahmen" / a->id / "mic-00000.enc"));
  EXPECT_TRUE(im_protokoll(daten.pfad(), fmt::format("Aufnahme {} läuft: Planung", a->id)));
}

TEST_F(SchaleMitTon, GeraetewechselWaehrendDerAufnahme) {
  // Without a recording the command leaves no log line; it is repeated below while one runs.
  mit([](auto& a) { a.befehl(o::GERAETEWECHSEL); });
  EXPECT_FALSE(im_protokoll(daten.pfad(), "Gerätewechsel nachgestellt"));
  mit([](auto& a) { ASSERT_TRUE(a.aufnahme_starten("T")); });
  pumpen_fuer(500ms);
  mit([](auto& a) { a.befehl(o::GERAETEWECHSEL); });
  EXPECT_TRUE(im_protokoll(daten.pfad(), "Gerätewechsel nachgestellt"));
}

TEST_F(SchaleMitTon, BeendenWaehrendDerAufnahmeSichertDasLetzteStueck) {
  mit([](auto& a) { ASSERT_TRUE(a.aufnahme_starten("Quit")); });
  pumpen_fuer(1500ms);
  mit([](auto& a) { a.befehl(o::APP_BEENDEN); });
  // The window stays until the recording is stored, then closes by itself.
  EXPECT_NE(win::app::HAUPT.load(), nullptr);
  ASSERT_TRUE(pumpen_bis([] { return win::app::HAUPT.load() == nullptr; }));
  // The App outlives its window here, so the store can still be read after the shell has closed.
  const auto a = einzige_aufnahme(app());
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->lokal_fertig);
  EXPECT_TRUE(std::filesystem::exists(daten.pfad() / "aufnahmen" / a->id / "system-00000.enc"));
  EXPECT_TRUE(std::filesystem::exists(daten.pfad() / "aufnahmen" / a->id / "mic-00000.enc"));
}

TEST_F(SchaleMitTon, SchliessenWaehrendDerAufnahmeWartetAufSie) {
  mit([](auto& a) { ASSERT_TRUE(a.aufnahme_starten("Zu")); });
  pumpen_fuer(500ms);
  PostMessageW(win::app::HAUPT.load(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(pumpen_bis([] { return win::app::HAUPT.load() == nullptr; }));
  EXPECT_TRUE(im_protokoll(daten.pfad(), "Schließen angefordert, Aufnahme wird vorher abgeschlossen"));
  EXPECT_TRUE(einzige_aufnahme(app())->lokal_fertig);
}

TEST_F(SchaleMitTon, SitzungsendeBeendetDieAufnahmeBevorEsZurueckkehrt) {
  mit([](auto& a) { ASSERT_TRUE(a.aufnahme_starten("Ende")); });
  pumpen_fuer(500ms);
  // SendMessageW returns after the window has handled the message, and nothing is pumped
  // afterwards. The checks below thus prove that the recording was stored inside the handler,
  // which matters because Windows may end the process once it returns.
  SendMessageW(win::app::HAUPT.load(), WM_ENDSESSION, TRUE, 0);
  const auto a = einzige_aufnahme(app());
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->lokal_fertig);
  EXPECT_TRUE(std::filesystem::exists(daten.pfad() / "aufnahmen" / a->id / "mic-00000.enc"));
  EXPECT_FALSE(app().abschluss_laeuft);
}

TEST_F(SchaleMitTon, SitzungsendeWaehrendDesAbschlussesWartetAufDenStoppfaden) {
  mit([](auto& a) { ASSERT_TRUE(a.aufnahme_starten("Ende")); });
  pumpen_fuer(500ms);
  mit([](auto& a) { a.befehl(o::BEENDEN); });
  // The stop started by the command may still be running on its thread. The handler has to wait
  // for it, since the record is read directly afterwards.
  SendMessageW(win::app::HAUPT.load(), WM_ENDSESSION, TRUE, 0);
  const auto a = einzige_aufnahme(app());
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->lokal_fertig);
  EXPECT_TRUE(std::filesystem::exists(daten.pfad() / "aufnahmen" / a->id / "system-00000.enc"));
}

// A stop that fails on the way still ends: the shell is free again, the record is closed from
// what was stored, and the next recording can start.
TEST_F(SchaleMitTon, GescheiterterAbschlussGibtDieSchaleFrei) {
  mit([](auto& a) {
    // A factory whose plan makes the encoder throw; the exception surfaces while the recording is
    // being stopped, as the log lines below show.
    a.kodierer_fabrik = std::make_shared<test::ProbeFabrik>(
        false, [](std::uint16_t, std::size_t) { return test::Fehlerplan{.werfen = true}; });
    ASSERT_TRUE(a.aufnahme_starten("Wirft"));
  });
  pumpen_fuer(1000ms);
  const auto erste = einzige_aufnahme(app());
  ASSERT_TRUE(erste);
  mit([](auto& a) { a.befehl(o::BEENDEN); });
  ASSERT_TRUE(pumpen_bis([&] { return !app().abschluss_laeuft; }, 30s));
  EXPECT_TRUE(im_protokoll(daten.pfad(), "Faden aufnahme-ende abgebrochen: Probe wirft"));
  EXPECT_TRUE(im_protokoll(daten.pfad(), fmt::format("Aufnahme {}: Abschluss gescheitert: Probe wirft", erste->id)));
  EXPECT_TRUE(app().ablage->hole(erste->id)->lokal_fertig);

  mit([](auto& a) {
    a.kodierer_fabrik = std::make_shared<test::ProbeFabrik>();
    ASSERT_TRUE(a.aufnahme_starten("Danach"));
  });
  mit([](auto& a) { a.befehl(o::BEENDEN); });
  ASSERT_TRUE(pumpen_bis([&] { return !app().abschluss_laeuft; }, 30s));
  EXPECT_EQ(app().ablage->alle().size(), 2u);
}

// What arrives while the shell is busy in a modal loop (the tray menu, a message box) is done
// afterwards: a click on the bar, a dialog's command, Explorer's restart.
TEST_F(SchaleMitTon, NachrichtenAusEinerModalenSchleifeKommenSpaeterAn) {
  mit([](auto& a) { ASSERT_TRUE(a.aufnahme_starten("Beschaeftigt")); });
  // Sent while mit() holds the App, so the window cannot act on it at once and has to keep it for
  // later; the pause seen below is the proof that it did.
  mit([](auto& a) { SendMessageW(a.haupt_fenster, win::app::MELDUNG_LEISTE_BEFEHL, 0, 0); });
  ASSERT_TRUE(pumpen_bis([&] { return win::rekorder::Rekorder::pausiert(win::app::laufend().rekorder->sitzung()); }, 5s));

  mit([](auto& a) { a.befehl(o::NOTIZ); });
  HWND notiz = app().notiz_fenster;
  ASSERT_TRUE(notiz);
  mit([&](auto& a) {
    // Passes on a press of the cancel button: the low word is the control, the high word the
    // notification, and lParam says which dialog it came from.
    SendMessageW(a.haupt_fenster, win::app::MELDUNG_FORMULAR, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(notiz));
  });
  ASSERT_TRUE(pumpen_bis([&] { return !IsWindow(notiz) && app().notiz_fenster == nullptr; }, 5s));

  // Explorer's restart: the icon is gone until the shell adds it again.
  NOTIFYICONDATAW d{};
  // hWnd and uID identify the icon. With uFlags left at zero the NIM_MODIFY below alters nothing
  // and serves as a question whether the icon exists.
  d.cbSize = sizeof(d);
  d.hWnd = app().haupt_fenster;
  d.uID = win::app::SYMBOL_ID;
  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &d));
  mit([](auto& a) { SendMessageW(a.haupt_fenster, a.taskbar_meldung, 0, 0); });
  EXPECT_TRUE(pumpen_bis([&] { return Shell_NotifyIconW(NIM_MODIFY, &d) != FALSE; }, 5s));

  mit([](auto& a) { a.befehl(o::BEENDEN); });
  ASSERT_TRUE(pumpen_bis([&] { return !app().abschluss_laeuft; }, 30s));
}

// The PC goes to sleep during a recording: it is stored as at session end, the bar goes; at
// waking a balloon says so, and its click opens the consent dialog for a new recording like it.
TEST_F(SchaleMitTon, EnergiesparenBeendetUndSpeichertDieAufnahme) {
  mit([](auto& a) {
    a.einstellungen.leiste = true;
    ASSERT_TRUE(a.aufnahme_starten("Vor dem Schlaf"));
  });
  pumpen_fuer(1500ms);
  const auto a = einzige_aufnahme(app());
  ASSERT_TRUE(a);
  EXPECT_TRUE(FindWindowW(L"TandorelLeiste", nullptr));
  SendMessageW(app().haupt_fenster, WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
  // The recording has already stopped when the message returns; writing its pieces may take longer
  // and is waited for below.
  EXPECT_FALSE(app().aufnahme_laeuft());
  EXPECT_TRUE(im_protokoll(daten.pfad(), "Aufnahme vor dem Energiesparen beendet: " + a->id));
  ASSERT_TRUE(pumpen_bis([&] { return app().ablage->hole(a->id)->lokal_fertig && !app().abschluss_laeuft; }, 10s));
  EXPECT_TRUE(std::filesystem::exists(daten.pfad() / "aufnahmen" / a->id / "mic-00000.enc"));
  EXPECT_FALSE(FindWindowW(L"TandorelLeiste", nullptr));

  // Windows reports a wake with the automatic message and adds the second one when a user is
  // there. Both are sent here, in that order.
  SendMessageW(app().haupt_fenster, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
  SendMessageW(app().haupt_fenster, WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0);
  ASSERT_TRUE(pumpen_bis([&] { return app().hinweis_neustart == a->id; }, 5s));
  // The event sits in the low word of lParam and the icon's id in the high word.
  SendMessageW(app().haupt_fenster, win::app::MELDUNG_SYMBOL, 0, MAKELPARAM(NIN_BALLOONUSERCLICK, win::app::SYMBOL_ID));
  HWND f = test::formular(L"Tandorel: Aufnahme starten");
  ASSERT_TRUE(f);
  EXPECT_EQ(test::steuertext(f, o::id::EINWILLIGUNG_TITEL), "Vor dem Schlaf");
  EXPECT_FALSE(test::aktiv(f, o::id::EINWILLIGUNG_START));
  mit([&](auto& app) { app.form_zu(f); });
  // A sleep with nothing recording changes nothing.
  SendMessageW(app().haupt_fenster, WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
  EXPECT_EQ(app().ablage->alle().size(), 1u);
}

TEST_F(Schale, SchliessenAusEinerModalenSchleifeGehtNichtVerloren) {
  // The close arrives while the `App` is in use (as inside the tray menu's loop).
  mit([](auto& a) { SendMessageW(a.haupt_fenster, WM_CLOSE, 0, 0); });
  // The send has returned and the window is still there, so the close was put off rather than
  // carried out under the running lambda.
  EXPECT_NE(win::app::HAUPT.load(), nullptr);
  ASSERT_TRUE(pumpen_bis([] { return win::app::HAUPT.load() == nullptr; }, 5s));
}

TEST_F(Schale, SchalterWerdenGesichert) {
  // Reads the file anew at each call, so the comparisons are with what was saved.
  const auto gesichert = [&] { return kern::einstellungen::Einstellungen::laden(daten.pfad()); };
  const bool leiste = app().einstellungen.leiste;
  mit([](auto& a) { a.befehl(o::LEISTE); });
  EXPECT_EQ(gesichert().leiste, !leiste);
  const bool fragen = app().einstellungen.termin_fragen;
  mit([](auto& a) { a.befehl(o::TERMIN_FRAGEN); });
  EXPECT_EQ(gesichert().termin_fragen, !fragen);

  mit([](auto& a) { a.befehl(o::MIKROFON_STANDARD); });
  EXPECT_EQ(gesichert().mikrofon, "standard");
  EXPECT_EQ(win::mikrofon::wahl(), "standard");
  mit([](auto& a) { a.befehl(o::MIKROFON_KOMMUNIKATION); });
  EXPECT_EQ(gesichert().mikrofon, "kommunikation");
  EXPECT_TRUE(im_protokoll(daten.pfad(), "Mikrofon gewählt: standard"));
}

TEST_F(Schale, AutostartUmschalten) {
  // The real per-user entry of this Wine prefix: switched on and off again.
  const bool vorher = win::autostart::benutzer_an();
  mit([](auto& a) { a.befehl(o::AUTOSTART); });
  // Compared with the state found at the start, so the test works whether the entry was on or off;
  // the second switch leads back to it.
  EXPECT_NE(win::autostart::benutzer_an(), vorher);
  const auto z = menue(app());
  EXPECT_TRUE(enthaelt(z, vorher ? "Beim Anmelden an Windows starten [11]" : "Beim Anmelden an Windows starten [11] haken"));
  mit([](auto& a) { a.befehl(o::AUTOSTART); });
  EXPECT_EQ(win::autostart::benutzer_an(), vorher);
}

TEST_F(Schale, ListenbefehleOhneEintragTunNichts) {
  (void)menue(app());
  // Numbers with no entry behind them in the menu just built; 0 is also the number its grey lines
  // carry.
  for (std::uint32_t nr : {0u, 16u, 99u, 107u, 200u, 300u, 400u, 549u, 607u, 700u}) mit([&](auto& a) { a.befehl(nr); });
  EXPECT_NE(win::app::HAUPT.load(), nullptr);
  EXPECT_TRUE(app().ablage->alle().empty());
}

TEST_F(Schale, TerminbeginnWirdEinmalAngeboten) {
  kern::schnittstelle::Termin t;
  t.id = "t-1";
  t.titel = "Jour fixe";
  // Began 60,000 ms, one minute, ago and lasts 3,600,000 ms, so it ends 59 minutes from now.
  t.start_ms = kern::zeit::jetzt_ms() - 60'000;
  t.ende_ms = t.start_ms + 3'600'000;
  t.join_url = "https://meet.example/1";
  mit([&](auto& a) {
    a.einstellungen.termin_fragen = true;
    a.termine = {t};
    a.takt();
    EXPECT_EQ(a.hinweis_termin, "t-1");
    EXPECT_TRUE(a.gefragte_termine.contains("t-1"));
    // Clears the pending offer as if it had been dealt with. The second takt() must not raise it
    // again, because t-1 is now in gefragte_termine.
    a.hinweis_termin.reset();
    a.takt();
    EXPECT_FALSE(a.hinweis_termin);
  });
  EXPECT_TRUE(im_protokoll(daten.pfad(), "Termin beginnt: Jour fixe"));
}

class SchaleMitServer : public Schale {
 protected:
  std::vector<std::string> argumente() const override {
    // The first address has blanks, a closing slash and no scheme, and has to be tidied into an
    // https address. The second pair must be ignored.
    return {"--server", " zuerst.example/ ", "--autostart", "--server", "https://zweiter.example"};
  }
};

TEST_F(SchaleMitServer, ErstesServerPaarGiltUndWirdGesichert) {
  EXPECT_EQ(app().einstellungen.server, "https://zuerst.example");
  EXPECT_EQ(kern::einstellungen::Einstellungen::laden(daten.pfad()).server, "https://zuerst.example");
  EXPECT_TRUE(im_protokoll(daten.pfad(), "Tandorel 0.1.0 gestartet, Server https://zuerst.example, Daten "));
}

class SchaleServerZuletzt : public Schale {
 protected:
  std::vector<std::string> argumente() const override { return {"--autostart", "--server"}; }
};

TEST_F(SchaleServerZuletzt, ServerAmEndeAendertNichts) {
  EXPECT_EQ(app().einstellungen.server, kern::einstellungen::STANDARD_SERVER);
  // With no value after --server nothing changes, so no settings file is written either.
  EXPECT_FALSE(std::filesystem::exists(datei("einstellungen.json")));
}

TEST_F(Schale, ZweiteInstanzBittetDieErsteUmIhrFenster) {
  const auto zeile = kern::oberflaeche::Befehlszeile::lesen(std::vector<std::string>{});
  auto zweite = win::app::hochfahren(zeile, [](const std::filesystem::path&) { return nullptr; });
  ASSERT_FALSE(zweite);
  // Error 0: giving way to the first instance counts as a normal end.
  EXPECT_EQ(zweite.error(), 0);
  MSG m;
  // The request lies in this thread's queue because nothing has pumped since. Equal minimum and
  // maximum limit the search to that one message.
  EXPECT_TRUE(PeekMessageW(&m, win::app::HAUPT.load(), win::app::MELDUNG_AUFTRAG, win::app::MELDUNG_AUFTRAG, PM_REMOVE));
  EXPECT_EQ(m.wParam, win::app::AUFTRAG_PORTAL);
}

TEST_F(Schale, ZweiteInstanzMitAutostartZeigtNurDenHinweis) {
  std::atomic<bool> gesehen{false};
  std::string text;
  // hochfahren() blocks in its message box, so another thread has to find the box and press OK.
  // text is read after join() and needs no lock.
  std::thread drueckt([&] {
    if (HWND box = test::warte_auf_fenster(L"#32770", L"Tandorel", GetCurrentProcessId())) {
      text = test::dialogtext(box);
      gesehen = true;
      test::knopf_druecken(box, IDOK);
    }
  });
  const auto zeile = kern::oberflaeche::Befehlszeile::lesen(std::vector<std::string>{"--autostart"});
  auto zweite = win::app::hochfahren(zeile, [](const std::filesystem::path&) { return nullptr; });
  drueckt.join();
  ASSERT_FALSE(zweite);
  EXPECT_EQ(zweite.error(), 0);
  EXPECT_TRUE(gesehen);
  EXPECT_EQ(text, "Tandorel läuft schon. Das Symbol finden Sie im Infobereich der Taskleiste.");
  MSG m;
  // An autostart must not bring up the first instance's window, so no request may be waiting.
  EXPECT_FALSE(PeekMessageW(&m, win::app::HAUPT.load(), win::app::MELDUNG_AUFTRAG, win::app::MELDUNG_AUFTRAG, PM_REMOVE));
}

TEST_F(Schale, TraymenueAlsBildschirmfoto) {
  if (test::tonserver_ordner().empty()) GTEST_SKIP() << "ohne den Befehlsläufer von mit-tonserver.sh kein Bildschirmfoto";
  const std::string ordner = TANDOREL_ARTEFAKTE;
  const std::string ziel = ordner + "/tray-menue.png";
  std::optional<test::Hostergebnis> foto;
  // menue_zeigen() below stays in the menu's modal loop, so the picture is taken from here. The
  // cancel message is posted even when no menu was found, so that the call comes back.
  std::thread fotograf([&] {
    HWND menue = test::warte_auf_fenster(L"#32768", nullptr, GetCurrentProcessId(), 10s);
    if (menue) {
      std::this_thread::sleep_for(300ms);
      foto = test::host("mkdir -p '" + ordner + "' && import -window root '" + ziel + "'", 30s);
    }
    // Ends the menu's modal loop as a click elsewhere would.
    PostMessageW(win::app::HAUPT.load(), WM_CANCELMODE, 0, 0);
  });
  mit([](auto& a) { a.menue_zeigen(); });
  fotograf.join();
  // foto stays empty if no menu appeared within the 10 seconds.
  ASSERT_TRUE(foto);
  EXPECT_EQ(foto->code, 0) << foto->ausgabe;
}

}  // namespace
