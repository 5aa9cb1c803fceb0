// The portal window under Wine, which has no WebView2 Runtime: the question for the download page
// and recording without it; with registry entries that point at a stand-in of the runtime's
// browser DLL, the loader's search, its call and the window that opens around it.

#include <gtest/gtest.h>
#include <windows.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kern/anmeldung/tokenablage.hpp"
#include "kern/konten/konten.hpp"
#include "kern/portal/fenster.hpp"
#include "kern/portal/runtime.hpp"
#include "kern/texte.hpp"
#include "tests/gemeinsam/warten.hpp"
#include "tests/win/app/fernbedienung.hpp"
#include "tests/win/app/schale.hpp"
#include "tests/win/dienst.hpp"
#include "tests/win/leiste/fenster.hpp"
#include "tests/win/portal/stellvertreter.hpp"
#include "tests/win/protokoll.hpp"
#include "tests/win/tonserver.hpp"
#include "tests/win/umgebung.hpp"
#include "win/anmeldedaten.hpp"
#include "win/app/app.hpp"
#include "win/portal/innen.hpp"
#include "win/portal/portal.hpp"

namespace {

using namespace std::chrono_literals;
using namespace test::portal;
using test::pumpen_bis;
using test::pumpen_fuer;

const std::string WEBVIEW_FEHLT = std::string(kern::texte::T::paar(kern::texte::T::WebViewFehlt).first);


class PortalOhneRuntime : public test::Schale {
 protected:
  void SetUp() override {
    if (runtime_eingetragen()) GTEST_SKIP() << INSTALLIERT;
    test::Schale::SetUp();
  }
};

TEST_F(PortalOhneRuntime, FragtNachDerDownloadseite) {
  ASSERT_FALSE(win::portal::runtime());
  EXPECT_EQ(win::portal::runtime().error(), "keine Runtime (nicht installiert)");
  // The answer has to be in place before the portal is opened: the question is modal, and the call
  // would otherwise wait inside it. IDNO declines the download page.
  test::Antwort nein(IDNO);
  mit([](auto& a) { a.portal_oeffnen(); });
  EXPECT_EQ(nein.text(), WEBVIEW_FEHLT);
  // The log line is the fixed prefix plus the error text of runtime(), so a changed reason must be
  // changed in both expectations.
  EXPECT_TRUE(test::zeile_mit(daten.pfad(), "WebView2 fehlt: keine Runtime (nicht installiert)"));
  EXPECT_FALSE(app().portal_offen());
  EXPECT_FALSE(app().portal_verfuegbar());
  // Limited to this process id, so a portal window of another running instance does not count.
  EXPECT_EQ(test::fenster_finden(win::portal::KLASSE, nullptr, GetCurrentProcessId()), nullptr);
}

class PortalOhneRuntimeMitTon : public PortalOhneRuntime {
 protected:
  void SetUp() override {
    if (auto grund = test::ohne_tonserver()) GTEST_SKIP() << *grund;
    PortalOhneRuntime::SetUp();
  }
};

// Declining the download page must leave the shell able to record and to finish a recording.
TEST_F(PortalOhneRuntimeMitTon, AufnehmenGehtTrotzdem) {
  {
    // The block ends the lifetime of this answer before the recording starts.
    test::Antwort nein(IDNO);
    mit([](auto& a) { a.portal_oeffnen(); });
    ASSERT_TRUE(nein.text());
  }
  mit([](auto& a) { ASSERT_TRUE(a.aufnahme_starten("Ohne Fenster")); });
  pumpen_fuer(500ms);
  mit([](auto& a) { a.befehl(kern::oberflaeche::BEENDEN); });
  // Finishing goes on after the command has returned and needs the message loop, so the store is
  // read only once abschluss_laeuft is clear.
  ASSERT_TRUE(pumpen_bis([&] { return !app().abschluss_laeuft; }));
  const auto alle = app().ablage->alle();
  ASSERT_EQ(alle.size(), 1u);
  EXPECT_TRUE(alle.front().lokal_fertig);
}

// Started without "--autostart" with an active account: the window would open, but without a
// runtime the start only notes why.
class PortalBeimStart : public PortalOhneRuntime {
 protected:
  // The tests parse this same list for loslegen, so an argument added here changes the start they
  // check.
  std::vector<std::string> argumente() const override { return {}; }
  void vorbereiten() override {
    kern::konten::Konto k;
    k.server = "https://dienst.example";
    k.nutzer_id = "n-1";
    // The id is derived from server and user id and serves three times: in the account list, as
    // the active account and in the name of the stored token. If they differed, no account with a
    // token would be active.
    k.id = kern::konten::konto_id(k.server, k.nutzer_id);
    kern::konten::Konten konten;
    konten.datei = datei("konten.json");
    konten.konten = {k};
    konten.aktiv = k.id;
    konten.sichern();
    ASSERT_TRUE(win::anmeldedaten::Anmeldespeicher().schreibe(kern::anmeldung::konto_name(k.id), "geheim"));
  }
};

TEST_F(PortalBeimStart, OhneRuntimeOhneFrage) {
  // Precondition: without an active account the window could stay closed for another reason, and
  // the checks below would prove nothing.
  ASSERT_TRUE(app().konten.aktives());
  win::app::loslegen(kern::oberflaeche::Befehlszeile::lesen(argumente()));
  EXPECT_TRUE(test::zeile_mit(daten.pfad(), "Fenster Tandorel beim Start nicht geöffnet: keine Runtime (nicht installiert)"));
  // Leaves time for a box that comes late; looking at once could miss it.
  pumpen_fuer(500ms);
  // #32770 is the window class of standard dialogs, message boxes included.
  EXPECT_EQ(test::fenster_finden(L"#32770", L"Tandorel", GetCurrentProcessId()), nullptr);
  // This prefix is logged where the user opens the portal and is asked. Its absence shows that the
  // start took the quiet way.
  EXPECT_FALSE(test::zeile_mit(daten.pfad(), "WebView2 fehlt: "));
}


TEST_F(PortalOhneRuntime, LaderRuftDieRuntimeUndMeldetIhrenFehler) {
  const auto ordner = runtime_ordner(PROBE_VERSION, TANDOREL_WEBVIEW2_PROBE);
  // Must outlive every call below: its destructor deletes the registry entries again.
  Registriert eintrag(PROBE_VERSION, ordner);
  test::Umgebung art(L"TANDOREL_WEBVIEW2_PROBE", L"fehler");
  ASSERT_EQ(win::portal::runtime(), PROBE_VERSION);
  EXPECT_TRUE(app().portal_verfuegbar());
  // Earlier tests in the same process may have called the DLL already. If the count stands at 3
  // here, 4 is expected below; before the DLL is loaded it is 0.
  const long vorher = aufrufe(ordner);

  test::Antwort ok(IDOK);
  mit([](auto& a) { a.portal_oeffnen(); });
  const auto text = ok.text();
  ASSERT_TRUE(text);
  // The call itself failed: the window goes again and the code is reported.
  EXPECT_TRUE(text->starts_with("Tandorel: WebView2-Umgebung: ")) << *text;
  // Only the beginning and the code at the end are compared; the wording between them is left
  // open.
  EXPECT_TRUE(text->ends_with("(0x8007064E)")) << *text;
  EXPECT_EQ(aufrufe(ordner), vorher + 1);
  // The version is logged although the call fails: the search had succeeded by then.
  EXPECT_TRUE(test::zeile_mit(daten.pfad(), "WebView2-Runtime 120.0.0.1"));
  const auto zeile = test::zeile_mit(daten.pfad(), "Fenster Tandorel: WebView2-Umgebung: ");
  ASSERT_TRUE(zeile);
  EXPECT_TRUE(zeile->ends_with("(0x8007064E)")) << *zeile;
  EXPECT_FALSE(app().portal_offen());
  EXPECT_EQ(test::fenster_finden(win::portal::KLASSE, nullptr, GetCurrentProcessId()), nullptr);
}

TEST_F(PortalOhneRuntime, BrowserDllOhneEinstieg) {
  // A version of its own means a folder of its own, so the DLL loaded here cannot be the one with
  // the entry point that another test has loaded.
  const auto ordner = runtime_ordner(OHNE_EINSTIEG_VERSION, TANDOREL_WEBVIEW2_OHNE_EINSTIEG);
  Registriert eintrag(OHNE_EINSTIEG_VERSION, ordner);
  test::Antwort ok(IDOK);
  mit([](auto& a) { a.portal_oeffnen(); });
  EXPECT_EQ(ok.text(), "Tandorel: Lader ohne Funktion");
  EXPECT_TRUE(test::zeile_mit(daten.pfad(), "Fenster Tandorel: Lader ohne Funktion"));
  EXPECT_FALSE(app().portal_offen());
}

TEST_F(PortalOhneRuntime, RegistrierteRuntimeOhneDllFehlt) {
  // With nullptr only the folder is created, without a DLL in it. The registry then names an
  // install that has no browser DLL.
  const auto ordner = runtime_ordner(OHNE_DLL_VERSION, nullptr);
  Registriert eintrag(OHNE_DLL_VERSION, ordner);
  const auto r = win::portal::runtime();
  ASSERT_FALSE(r);
  // The text between beginning and end contains the folder, whose root is random for each process,
  // so it cannot be compared as a whole.
  EXPECT_TRUE(r.error().starts_with("keine Runtime (Benutzer: ")) << r.error();
  EXPECT_TRUE(r.error().ends_with("EmbeddedBrowserWebView.dll fehlt)")) << r.error();
  test::Antwort nein(IDNO);
  mit([](auto& a) { a.portal_oeffnen(); });
  // An incomplete install counts as a missing one: same question, but the log names the different
  // reason.
  EXPECT_EQ(nein.text(), WEBVIEW_FEHLT);
  EXPECT_TRUE(test::zeile_mit(daten.pfad(), "WebView2 fehlt: keine Runtime (Benutzer: "));
}

TEST_F(PortalOhneRuntime, BrowserDllDieNichtLaedtFehltAuch) {
  // This version is used by no other test here, and nullptr keeps runtime_ordner from copying a
  // real DLL to the path written below.
  const auto ordner = runtime_ordner("123.0.0.1", nullptr);
  const auto dll = ordner / "EBWebView" / "x64" / "EmbeddedBrowserWebView.dll";
  std::filesystem::create_directories(dll.parent_path());
  // The file exists but is no loadable image, so a mere check for existence would accept it;
  // runtime() has to try loading it. The temporary stream closes at the end of the statement, so
  // the content is written before the loader opens the file.
  std::ofstream(dll, std::ios::binary) << "kein Programm";
  Registriert eintrag("123.0.0.1", ordner);
  const auto r = win::portal::runtime();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("WebView2-Lader: ")) << r.error();
  test::Antwort nein(IDNO);
  mit([](auto& a) { a.portal_oeffnen(); });
  EXPECT_EQ(nein.text(), WEBVIEW_FEHLT);
  EXPECT_TRUE(test::zeile_mit(daten.pfad(), "WebView2 fehlt: WebView2-Lader: "));
}

// The stand-in completes the environment with an error inside the call: the window opens and
// stays empty, as after a failed creation on Windows.
class PortalFenster : public test::Schale {
 protected:
  void SetUp() override {
    if (!eintrag.frei()) GTEST_SKIP() << INSTALLIERT;
    test::Schale::SetUp();
    // A fatal failure in the base SetUp only leaves that function. Without this line the portal
    // would be opened on a shell that is not ready.
    if (HasFatalFailure()) return;
    mit([](auto& a) { a.portal_oeffnen(); });
    fenster = win::portal::fenster();
    ASSERT_TRUE(fenster);
  }
  void TearDown() override {
    // Closes the window while the shell still exists. GoogleTest calls TearDown after a skip too,
    // and one test has closed the window itself by then.
    win::portal::schliessen();
    test::Schale::TearDown();
  }

  // The order of these members matters, as they are initialised from top to bottom: eintrag and
  // vorher use ordner, and vorher must be read before SetUp opens the window, so that one opening
  // gives vorher + 1. Destruction runs the other way and removes the registry entries after the
  // environment variable.
  const std::filesystem::path ordner = runtime_ordner(PROBE_VERSION, TANDOREL_WEBVIEW2_PROBE);
  Registriert eintrag{PROBE_VERSION, ordner};
  test::Umgebung art{L"TANDOREL_WEBVIEW2_PROBE", L"rueckruf"};
  const long vorher = aufrufe(ordner);
  HWND fenster = nullptr;
};

TEST_F(PortalFenster, OeffnetEinmalUndBleibtLeer) {
  EXPECT_EQ(aufrufe(ordner), vorher + 1);
  EXPECT_TRUE(app().portal_offen());
  EXPECT_TRUE(test::zeile_mit(daten.pfad(), "WebView2-Umgebung: "));
  EXPECT_EQ(test::fenstertext(fenster), "Tandorel");

  RECT r{};
  GetWindowRect(fenster, &r);
  // The expected place is computed from the current screen and DPI, so the test does not depend on
  // one resolution.
  const auto lage = kern::portal::fensterlage(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), GetDpiForSystem());
  EXPECT_EQ((kern::portal::Rechteck{r.left, r.top, r.right, r.bottom}), lage);
  MINMAXINFO info{};
  // The structure starts zeroed and is sent directly, so the minimum size can only come from the
  // window's own handler.
  SendMessageW(fenster, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x, 820);
  EXPECT_EQ(info.ptMinTrackSize.y, 560);

  // The start page waits for the web view that never comes; opening again only raises the window.
  const std::string start = app().einstellungen.server + "/";
  // The address arrives through the message queue, hence the pumping. The pointer is tested first
  // because the condition runs repeatedly.
  ASSERT_TRUE(pumpen_bis([&] { return win::portal::P().portal && win::portal::P().portal->ausstehend == start; }));
  mit([](auto& a) { a.portal_oeffnen(); });
  EXPECT_EQ(aufrufe(ordner), vorher + 1);
  // The same handle and an unchanged call count together show that no second window was made.
  EXPECT_EQ(win::portal::fenster(), fenster);

  // SendMessageW returns after the message is handled, so the checks need no waiting. Closing
  // destroys the window rather than hiding it.
  SendMessageW(fenster, WM_CLOSE, 0, 0);
  EXPECT_FALSE(app().portal_offen());
  EXPECT_FALSE(IsWindow(fenster));
}

TEST_F(PortalFenster, KontowechselMachtDenNeuenDienstZurHeimat) {
  mit([](auto& a) {
    a.einstellungen.server = "https://Zweiter.Example:8443/";
    a.portal_konto_folgen();
  });
  // Still the one call from SetUp: the switch keeps the window and starts no second environment.
  EXPECT_EQ(aufrufe(ordner), vorher + 1);
  // The home host is lower-cased and without port, while the pending address keeps the spelling of
  // the setting. The slash already at its end is not doubled: it stays ":8443/".
  EXPECT_EQ(win::portal::P().portal->regeln.heimat().host, "zweiter.example");
  ASSERT_TRUE(pumpen_bis(
      [&] { return win::portal::P().portal->ausstehend == std::optional<std::string>("https://Zweiter.Example:8443/"); }));
}

TEST_F(PortalFenster, AktionsknopfMeldetSichBeimHauptfenster) {
  // Gives the middle of a button as mouse coordinates, x in the low word and y in the high one: an
  // area of 12, 9, 60, 57 gives 36 and 33. The layout is asked anew each time, so it fits the
  // current button.
  const auto mitte = [&](std::uint8_t nr) {
    const auto k = win::portal::knoepfe(*win::portal::P().portal);
    const auto& f = k[nr].flaeche;
    return MAKELPARAM((f.links + f.rechts) / 2, (f.oben + f.unten) / 2);
  };
  MSG m;
  // Empties the queue of this one message, since an order left from the start would be taken for
  // the click's.
  while (PeekMessageW(&m, win::app::HAUPT.load(), win::app::MELDUNG_AUFTRAG, win::app::MELDUNG_AUFTRAG, PM_REMOVE)) {
  }
  // Not signed in: the button is inactive and does nothing.
  mit([](auto& a) { a.portal_kopf(); });
  EXPECT_EQ(win::portal::P().portal->aktion, kern::portal::Aktion::Inaktiv);
  EXPECT_EQ(win::portal::P().portal->aktion_text, "Aufnahme starten");
  SendMessageW(fenster, WM_LBUTTONUP, 0, mitte(kern::portal::AktionKnopf));
  EXPECT_FALSE(PeekMessageW(&m, win::app::HAUPT.load(), win::app::MELDUNG_AUFTRAG, win::app::MELDUNG_AUFTRAG, PM_REMOVE));

  // Sets the state directly, so the active button can be tested without signing in.
  win::portal::aktion_setzen({"Aufnahme starten", kern::portal::Aktion::Starten});
  SendMessageW(fenster, WM_MOUSEMOVE, 0, mitte(kern::portal::AktionKnopf));
  EXPECT_EQ(win::portal::P().portal->hover, kern::portal::AktionKnopf);
  SendMessageW(fenster, WM_LBUTTONUP, 0, mitte(kern::portal::AktionKnopf));
  // The click posts its order to the main window, so it lies in the queue once SendMessageW
  // returns; removing it here keeps the last check below meaningful.
  ASSERT_TRUE(PeekMessageW(&m, win::app::HAUPT.load(), win::app::MELDUNG_AUFTRAG, win::app::MELDUNG_AUFTRAG, PM_REMOVE));
  EXPECT_EQ(m.wParam, win::app::AUFTRAG_NOTIZ_ODER_START);
  SendMessageW(fenster, WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(win::portal::P().portal->hover, kern::portal::KEIN_KNOPF);

  // Without a web view back, forward and reload neither highlight nor react.
  SendMessageW(fenster, WM_MOUSEMOVE, 0, mitte(kern::portal::Zurueck));
  EXPECT_EQ(win::portal::P().portal->hover, kern::portal::KEIN_KNOPF);
  SendMessageW(fenster, WM_LBUTTONUP, 0, mitte(kern::portal::NeuLaden));
  EXPECT_FALSE(PeekMessageW(&m, win::app::HAUPT.load(), win::app::MELDUNG_AUFTRAG, win::app::MELDUNG_AUFTRAG, PM_REMOVE));
}

TEST_F(PortalFenster, LeisteInBeidenLooks) {
  using kern::portal::Farbe;
  const auto rgb = [](const Farbe& f) { return RGB(f.rot, f.gruen, f.blau); };
  win::portal::aktion_setzen({"Aufnahme starten", kern::portal::Aktion::Starten});
  win::portal::Portal& p = *win::portal::P().portal;
  const auto m = kern::portal::masse(p.dpi);
  // Taken after aktion_setzen, so the area belongs to the button that is painted.
  const auto aktion = win::portal::knoepfe(p)[kern::portal::AktionKnopf].flaeche;
  RECT client{};
  GetClientRect(fenster, &client);
  for (const bool hell : {true, false}) {
    SCOPED_TRACE(hell ? "hell" : "dunkel");
    p.hell = hell;
    const auto f = kern::portal::farben(hell);
    HDC fenster_dc = GetDC(fenster);
    HDC dc = CreateCompatibleDC(fenster_dc);
    // Made from the window's DC: a new memory DC holds a monochrome bitmap, and one compatible
    // with it would lose the colours.
    HBITMAP bild = CreateCompatibleBitmap(fenster_dc, client.right, m.leiste);
    ReleaseDC(fenster, fenster_dc);
    const HGDIOBJ alt = SelectObject(dc, bild);
    win::portal::malen(dc, p);
    // Three samples: the bar's corner for the background, its lowest row for the dividing line,
    // and the dot at the left of the action button, halfway down.
    EXPECT_EQ(GetPixel(dc, 2, 2), rgb(f.hintergrund));
    EXPECT_EQ(GetPixel(dc, client.right / 2, m.leiste - 1), rgb(f.linie));
    EXPECT_EQ(GetPixel(dc, aktion.links + m.symbol_x, (aktion.oben + aktion.unten) / 2), rgb(f.punkt));
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(dc, alt);
    DeleteObject(bild);
    DeleteDC(dc);
    test::fenster::bildschirmfoto(fenster, hell ? "portal-hell.png" : "portal-dunkel.png");
  }
}

TEST_F(PortalFenster, DpiWechselNimmtDenVorschlagUndDieSchrift) {
  const HFONT vorher = win::portal::P().portal->schrift.get();
  // Left 10 and top 20 with 1000 by 700 give right 1010 and bottom 720, which the window must take
  // over exactly.
  RECT vorschlag{10, 20, 10 + 1000, 20 + 700};
  SendMessageW(fenster, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&vorschlag));
  const win::portal::Portal& p = *win::portal::P().portal;
  // 144 is one and a half times the base of 96, so the 48 pixel button checked below corresponds
  // to 32 at 96 DPI.
  EXPECT_EQ(p.dpi, 144u);
  EXPECT_NE(p.schrift.get(), vorher);
  RECT r{};
  GetWindowRect(fenster, &r);
  EXPECT_EQ((kern::portal::Rechteck{r.left, r.top, r.right, r.bottom}), (kern::portal::Rechteck{10, 20, 1010, 720}));
  // The back button at 144 DPI, as the core lays it out.
  EXPECT_EQ(win::portal::knoepfe(p)[kern::portal::Zurueck].flaeche, (kern::portal::Rechteck{12, 9, 60, 57}));
}

class PortalBeimStartMitRuntime : public PortalBeimStart {
 protected:
  void SetUp() override {
    if (!eintrag.frei()) GTEST_SKIP() << INSTALLIERT;
    test::Schale::SetUp();
  }
  void TearDown() override {
    win::portal::schliessen();
    PortalBeimStart::TearDown();
  }
  const std::filesystem::path ordner = runtime_ordner(PROBE_VERSION, TANDOREL_WEBVIEW2_PROBE);
  Registriert eintrag{PROBE_VERSION, ordner};
  test::Umgebung art{L"TANDOREL_WEBVIEW2_PROBE", L"rueckruf"};
};

TEST_F(PortalBeimStartMitRuntime, OeffnetDasFenster) {
  win::app::loslegen(kern::oberflaeche::Befehlszeile::lesen(argumente()));
  EXPECT_TRUE(app().portal_offen());
  // The host comes from the account stored by vorbereiten, which shows that the start follows the
  // active account.
  EXPECT_EQ(win::portal::P().portal->regeln.heimat().host, "dienst.example");
  EXPECT_FALSE(test::zeile_mit(daten.pfad(), "Fenster Tandorel beim Start nicht geöffnet"));
}

// Where a WebView2 Runtime is installed (Windows; Wine has none): the browser control comes up
// for the development service's web app, with the program's user agent.
class PortalEcht : public test::Schale {
 protected:
  void SetUp() override {
    if (const auto v = win::portal::runtime(); !v) GTEST_SKIP() << "keine WebView2 Runtime: " << v.error();
    const auto adresse = test::dienst_adresse();
    if (!adresse) GTEST_SKIP() << "TANDOREL_TESTDIENST is not set: ctest starts the development service";
    // Must be set before the base SetUp, since argumente() hands it on as the server.
    basis = *adresse;
    test::Schale::SetUp();
  }
  void TearDown() override {
    win::portal::schliessen();
    test::Schale::TearDown();
  }
  std::vector<std::string> argumente() const override { return {"--autostart", "--server", basis}; }
  std::string basis;
};

TEST_F(PortalEcht, BrowserMitEigenemAgenten) {
  mit([](auto& a) { a.portal_oeffnen(); });
  ASSERT_TRUE(app().portal_offen());
  // The browser is created asynchronously and reports through this thread's message loop, so
  // waiting without pumping would never end well.
  ASSERT_TRUE(pumpen_bis(
      [] {
        const auto& p = win::portal::P().portal;
        return p && p->web && p->bereit;
      },
      60s));
  win::Com<ICoreWebView2Settings> einstellungen;
  ASSERT_TRUE(SUCCEEDED(win::portal::P().portal->web->get_Settings(einstellungen.setzen())));
  // The user agent is not part of the first settings interface, so the second one is queried from
  // the same object.
  win::Com<ICoreWebView2Settings2> zwei;
  ASSERT_TRUE(SUCCEEDED(einstellungen.abfragen(zwei)));
  win::AufgabenText agent;
  ASSERT_TRUE(SUCCEEDED(zwei->get_UserAgent(agent.setzen())));
  // Only the ending is compared, as the browser's own agent before it changes with the installed
  // runtime.
  EXPECT_TRUE(std::wstring_view(agent.get()).ends_with(L" TandorelWindows")) << win::text::schmal(agent.get());
}

}  // namespace
