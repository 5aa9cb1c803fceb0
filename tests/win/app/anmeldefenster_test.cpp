// The sign-in window end to end against the development service: the server typed into it, the
// code shown and copied, the confirmation, the account added and active.

#include <gtest/gtest.h>

#include "kern/json.hpp"
#include "kern/oberflaeche/formulare.hpp"
#include "kern/oberflaeche/menue.hpp"
#include "tests/win/app/fernbedienung.hpp"
#include "tests/win/app/formular.hpp"
#include "tests/win/app/schale.hpp"
#include "tests/win/dienst.hpp"
#include "win/anmeldedaten.hpp"

namespace {

using namespace std::chrono_literals;
using test::pumpen_bis;
namespace o = kern::oberflaeche;
namespace id = o::id;

// Drives the sign-in window by its controls while the test plays the browser's part: it sends the
// confirmation for the displayed code straight to the service. SetUp configures the service before
// the shell starts. Work in the shell arrives by messages, so after an input the tests pump until
// the expected state shows up and then compare window, App and stored data. One test goes through
// to the added account, the other cancels by a second request and by closing.
class Anmeldefenster : public test::Schale {
 protected:
  void SetUp() override {
    const auto adresse = test::dienst_adresse();
    if (!adresse) GTEST_SKIP() << "TANDOREL_TESTDIENST is not set: ctest starts the development service";
    basis = *adresse;
    // basis has to be set before this, since steuern builds its address from it. The reset comes
    // ahead of the settings so that it cannot undo them.
    steuern("zuruecksetzen", nullptr);
    steuern("einstellungen", {{"intervall_s", 1}, {"gueltig_s", 60}});
    test::Schale::SetUp();
  }

  void steuern(std::string_view pfad, const kern::json::Wert& wert) {
    // A null value becomes an empty body; as JSON it would be sent as the word null.
    const std::string koerper = wert.is_null() ? "" : kern::json::kompakt(wert);
    const auto antwort = test::transport()->senden("POST", basis + "/_steuerung/" + std::string(pfad),
                                                   {{"Content-Type", "application/json"}}, kern::utf8::bytes(koerper));
    // No answer and a status other than 200 both fail, with the path as the message.
    ASSERT_TRUE(antwort && antwort->status == 200) << pfad;
  }

  std::string basis;
};

TEST_F(Anmeldefenster, CodeKopierenBestaetigenKontoAktiv) {
  mit([](auto& a) { a.befehl(o::ANMELDEN); });
  HWND f = test::formular(L"Tandorel: Anmelden");
  ASSERT_TRUE(f);
  EXPECT_EQ(app().anmelde_fenster, f);
  EXPECT_EQ(test::steuertext(f, id::ANMELDUNG_STATUS), "Nicht angemeldet");
  EXPECT_EQ(test::steuertext(f, id::ANMELDUNG_SERVER), app().einstellungen.server);
  EXPECT_FALSE(test::aktiv(f, id::ANMELDUNG_OEFFNEN));
  EXPECT_FALSE(test::aktiv(f, id::ANMELDUNG_KOPIEREN));

  // The server typed into the window is stored when the code is asked for (Enter means 204).
  test::eintippen(f, id::ANMELDUNG_SERVER, basis + "/");
  SetFocus(GetDlgItem(f, id::ANMELDUNG_SERVER));
  test::taste(f, VK_RETURN);
  ASSERT_TRUE(pumpen_bis([&] { return !test::steuertext(f, id::ANMELDUNG_CODE).empty(); }, 30s))
      << test::steuertext(f, id::ANMELDUNG_STATUS);
  // The address was typed with a slash at the end and is stored without it.
  EXPECT_EQ(app().einstellungen.server, basis);
  // Loaded again from disk, so a change held in memory alone would not pass.
  EXPECT_EQ(kern::einstellungen::Einstellungen::laden(daten.pfad()).server, basis);
  const std::string code = test::steuertext(f, id::ANMELDUNG_CODE);
  EXPECT_EQ(test::steuertext(f, id::ANMELDUNG_STATUS),
            "Bestätigen Sie diesen Code im Browser unter " + basis + "/geraet. Warte auf Bestätigung …");
  EXPECT_TRUE(test::aktiv(f, id::ANMELDUNG_KOPIEREN));
  test::knopf_druecken(f, id::ANMELDUNG_KOPIEREN);
  ASSERT_TRUE(pumpen_bis([&] { return test::zwischenablage() == code; }));

  // The portal is opened next; without a WebView2 runtime (Wine) it asks about the download page.
  test::Antwort frage(IDNO, 60s);
  // frage has to be waiting before this confirmation, because the shell's message box can open as
  // soon as a poll returns the token.
  steuern("geraet", {{"aktion", "bestaetigen"}, {"user_code", code}});
  ASSERT_TRUE(pumpen_bis([&] { return app().konten.aktives() != nullptr; }, 30s));
  ASSERT_TRUE(frage.gefragt());
  EXPECT_EQ(frage.text(), std::string(kern::texte::t(kern::texte::T::WebViewFehlt)));
  ASSERT_TRUE(pumpen_bis([&] { return test::steuertext(f, id::ANMELDUNG_CODE).empty(); }));
  const kern::konten::Konto* k = app().konten.aktives();
  EXPECT_EQ(k->server, basis);
  EXPECT_EQ(k->email, "erika.mustermann@example.org");
  // The token lies in the Credential Manager under a name made from the account's id.
  EXPECT_TRUE(win::anmeldedaten::Anmeldespeicher().lies(kern::anmeldung::konto_name(k->id)));
  // No WebView2 runtime under Wine: the portal cannot open, the window stays with its message.
  EXPECT_EQ(app().anmelde_fenster, f);
  EXPECT_EQ(test::steuertext(f, id::ANMELDUNG_STATUS), "Angemeldet als erika.mustermann@example.org bei Beispiel GmbH");
  EXPECT_EQ(test::steuertext(f, id::ANMELDUNG_CODE), "");
  EXPECT_FALSE(test::aktiv(f, id::ANMELDUNG_KOPIEREN));
  // The stored token would otherwise outlast the test run.
  win::anmeldedaten::Anmeldespeicher().loesche(kern::anmeldung::konto_name(k->id));

  // Opened again while an account exists: only brought to the front; a new one reads differently.
  mit([](auto& a) { a.anmeldung_zeigen(); });
  // The handle is unchanged, so no second window took the place of the first.
  EXPECT_EQ(app().anmelde_fenster, f);
  test::taste(f, VK_ESCAPE);
  ASSERT_TRUE(pumpen_bis([&] { return app().anmelde_fenster == nullptr; }));
  mit([](auto& a) { a.anmeldung_zeigen(); });
  HWND zweit = test::formular(L"Tandorel: Anmelden");
  ASSERT_TRUE(zweit);
  EXPECT_EQ(test::steuertext(zweit, id::ANMELDUNG_STATUS),
            "Ein weiteres Konto anmelden. Die bisherigen bleiben angemeldet.");
}

TEST_F(Anmeldefenster, SchliessenBrichtAbUndSpaeteErgebnisseFallenWeg) {
  mit([](auto& a) { a.anmeldung_zeigen(); });
  HWND f = test::formular(L"Tandorel: Anmelden");
  ASSERT_TRUE(f);
  test::eintippen(f, id::ANMELDUNG_SERVER, basis);
  test::knopf_druecken(f, id::ANMELDUNG_CODE_ANFORDERN);
  ASSERT_TRUE(pumpen_bis([&] { return app().geraetecode.has_value(); }, 30s));
  // A copy of the pointer: it still reaches the first request's flag once the shell has moved on
  // to a new request.
  const auto abbruch = app().anmeldung_abbruch;
  ASSERT_TRUE(abbruch);
  // A second request cancels the first.
  test::knopf_druecken(f, id::ANMELDUNG_CODE_ANFORDERN);
  ASSERT_TRUE(pumpen_bis([&] { return abbruch->load(); }));
  ASSERT_TRUE(pumpen_bis([&] { return app().geraetecode.has_value(); }, 30s));
  test::knopf_druecken(f, id::ANMELDUNG_SCHLIESSEN);
  ASSERT_TRUE(pumpen_bis([&] { return app().anmelde_fenster == nullptr; }));
  // Closing drops both the flag and the code, so nothing of the cancelled sign-in is left for the
  // next window.
  EXPECT_FALSE(app().anmeldung_abbruch);
  EXPECT_FALSE(app().geraetecode);
}

}  // namespace
