/*
 * Checks the rules that decide where an address may load, where a new window goes and who gets the
 * microphone. Heimat::aus turns the service address into a home host and, if the port is valid, an
 * exact origin; navigation and new windows compare the host, permissions the origin. Navigation
 * also carries state: reaching a Microsoft sign-in host starts a timed flow in which foreign web
 * pages may load. The caller passes the time in seconds, so the tests step through a flow without
 * waiting.
 */
#include "kern/portal/regeln.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace kern::portal {
namespace {

// Mixed case on purpose: the host must come out in lower case to match the other addresses.
constexpr std::string_view DIENST = "https://App.Tandorel.de/";
constexpr std::string_view FREMD = "https://idp.firma.example/saml";
constexpr std::string_view HEIM = "https://app.tandorel.de/aufnahmen";
constexpr std::string_view MICROSOFT = "https://login.microsoftonline.com/common/oauth2/v2.0/authorize?x=1";

// Host and origin fail separately. Port 99999 is out of range, so the host is kept but there is no
// origin, while an address without a usable host yields neither.
TEST(Heimat, AusDerDienstadresse) {
  struct Fall {
    std::string_view adresse;
    Heimat erwartet;
  } faelle[] = {
      {DIENST, {"app.tandorel.de", Ursprung{true, "app.tandorel.de", 443}}},
      {"http://127.0.0.1:8765", {"127.0.0.1", Ursprung{false, "127.0.0.1", 8765}}},
      {"https://app.tandorel.de:99999", {"app.tandorel.de", std::nullopt}},
      {"kaputt", {"", std::nullopt}},
      {"", {"", std::nullopt}},
  };
  for (const auto& f : faelle) EXPECT_EQ(Heimat::aus(f.adresse), f.erwartet) << f.adresse;
}

// GoogleTest builds a new fixture for each test, so no sign-in flow carries over from one test to
// the next.
class RegelnTest : public ::testing::Test {
 protected:
  Regeln regeln{Heimat::aus(DIENST)};
};

TEST_F(RegelnTest, NavigationOhneAnmeldung) {
  struct Fall {
    std::string_view adresse;
    Weg weg;
  } faelle[] = {
      {HEIM, Weg::Erlaubt},
      // Home is a host: its other ports and schemes load, but get no permission (below).
      {"http://APP.tandorel.de:8080/", Weg::Erlaubt},
      {"data:text/html,<p>x</p>", Weg::Erlaubt},
      {"blob:https://app.tandorel.de/0b8f", Weg::Erlaubt},
      {"about:blank", Weg::Erlaubt},
      {"JavaScript:void(0)", Weg::Erlaubt},
      {"https://login.microsoftonline.com/", Weg::MicrosoftAnmeldung},
      {"https://login.microsoft.com/", Weg::MicrosoftAnmeldung},
      {"https://login.live.com/oauth20_authorize.srf", Weg::MicrosoftAnmeldung},
      {"https://accounts.google.com/o/oauth2/v2/auth", Weg::GoogleAnmeldung},
      {FREMD, Weg::Browser},
      {"http://fremd.example", Weg::Browser},
      {"https://app.tandorel.de.fremd.example/", Weg::Browser},
      {"https://fremd.example\\@app.tandorel.de/", Weg::Browser},
      // Not escaped as the browser control hands addresses over, so not for the shell either.
      {"https://fremd.example/a b", Weg::Verworfen},
      {"https://app.tandorel.de/a b", Weg::Erlaubt},
      {"file:///C:/Windows/System32/calc.exe", Weg::Verworfen},
      {"ms-settings:privacy-microphone", Weg::Verworfen},
      {"tandorel-fremd://start?x", Weg::Verworfen},
      {"mailto:a@b.example", Weg::Verworfen},
      // Not exactly http(s), so never for the shell.
      {"HTTPS://fremd.example/", Weg::Verworfen},
      {"https:///ohne-host", Weg::Verworfen},
      {":leer", Weg::Verworfen},
      {"", Weg::Verworfen},
  };
  for (const auto& f : faelle) {
    // A new object for each row, because one Microsoft row would start a flow and turn later
    // Browser results into Erlaubt.
    Regeln r{Heimat::aus(DIENST)};
    EXPECT_EQ(r.navigation(f.adresse, 0), f.weg) << f.adresse;
    // Google's sign-in host has its own result but starts no flow.
    EXPECT_EQ(r.anmeldung_laeuft(0), f.weg == Weg::MicrosoftAnmeldung) << f.adresse;
  }
}

// One Microsoft sign-in from the web app, through a company's identity provider, back home.
TEST_F(RegelnTest, AnmeldungLaeuftBisZurueckNachHause) {
  struct Schritt {
    double t;
    std::string_view adresse;
    Weg weg;
    bool laeuft;
  } schritte[] = {
      {0, HEIM, Weg::Erlaubt, false},
      {1, MICROSOFT, Weg::MicrosoftAnmeldung, true},
      {5, FREMD, Weg::Erlaubt, true},
      {6, "https://adfs.firma.example/adfs/ls", Weg::Erlaubt, true},
      // Google's host is just another host inside a running flow.
      {7, "https://accounts.google.com/", Weg::Erlaubt, true},
      {8, "file:///C:/x", Weg::Verworfen, true},
      {9, "https://login.live.com/", Weg::MicrosoftAnmeldung, true},
      {10, HEIM, Weg::Erlaubt, false},
      {11, FREMD, Weg::Browser, false},
  };
  for (const auto& s : schritte) {
    EXPECT_EQ(regeln.navigation(s.adresse, s.t), s.weg) << s.t << " " << s.adresse;
    EXPECT_EQ(regeln.anmeldung_laeuft(s.t), s.laeuft) << s.t;
  }
}

// The flow lasts 600 seconds from its first sign-in address, the end excluded: begun at 100, it
// runs at 699.9 and is over at 700. Had the visit at 650 restarted it, it would last until 1250.
TEST_F(RegelnTest, AnmeldungEndetNachZehnMinutenUndWirdNichtVerlaengert) {
  ASSERT_EQ(regeln.navigation(MICROSOFT, 100), Weg::MicrosoftAnmeldung);
  EXPECT_EQ(regeln.navigation(FREMD, 100 + 599.9), Weg::Erlaubt);
  // Passing the sign-in host again keeps the start of the flow.
  EXPECT_EQ(regeln.navigation(MICROSOFT, 650), Weg::MicrosoftAnmeldung);
  EXPECT_TRUE(regeln.anmeldung_laeuft(699.9));
  EXPECT_FALSE(regeln.anmeldung_laeuft(700));
  EXPECT_EQ(regeln.navigation(FREMD, 700), Weg::Browser);
  // A new sign-in starts a new flow.
  EXPECT_EQ(regeln.navigation(MICROSOFT, 710), Weg::MicrosoftAnmeldung);
  // 1309 - 710 = 599, still inside the new flow.
  EXPECT_EQ(regeln.navigation(FREMD, 1309), Weg::Erlaubt);
  // Comparisons with NaN are false, so the limit has to be tested such that an unusable time
  // counts as expired. The flow would otherwise stay open.
  EXPECT_EQ(regeln.navigation(FREMD, std::numeric_limits<double>::quiet_NaN()), Weg::Browser);
}

// Both calls end a flow at once, long before its time limit.
TEST_F(RegelnTest, NutzerOderNeueHeimatBeendenDieAnmeldung) {
  ASSERT_EQ(regeln.navigation(MICROSOFT, 0), Weg::MicrosoftAnmeldung);
  regeln.nutzer_handelt();
  EXPECT_FALSE(regeln.anmeldung_laeuft(1));
  EXPECT_EQ(regeln.navigation(FREMD, 1), Weg::Browser);

  // The first flow is gone, so a second one is needed to show that changing the home ends it too.
  ASSERT_EQ(regeln.navigation(MICROSOFT, 2), Weg::MicrosoftAnmeldung);
  regeln.heimat_setzen(Heimat::aus("https://andere.tandorel.de"));
  EXPECT_FALSE(regeln.anmeldung_laeuft(3));
  EXPECT_EQ(regeln.navigation(FREMD, 3), Weg::Browser);
  // The former home is now an ordinary foreign host.
  EXPECT_EQ(regeln.navigation(HEIM, 3), Weg::Browser);
  EXPECT_EQ(regeln.navigation("https://andere.tandorel.de/", 3), Weg::Erlaubt);
}

// An unusable service address leaves an empty home host, which must not match anything. Web
// addresses then go to the browser and no permission is given, while about:blank still loads.
TEST(RegelnOhneHeimat, NichtsIstZuHause) {
  Regeln regeln{Heimat::aus("kaputt")};
  EXPECT_EQ(regeln.navigation("https://app.tandorel.de/", 0), Weg::Browser);
  EXPECT_EQ(regeln.navigation("about:blank", 0), Weg::Erlaubt);
  EXPECT_EQ(regeln.neues_fenster("https://app.tandorel.de/"), NeuesFenster::Browser);
  EXPECT_FALSE(regeln.gewaehren(Recht::Mikrofon, "https://app.tandorel.de"));
}

// New windows are judged more strictly than navigation. Sign-in hosts go to the browser, and
// about:blank and javascript addresses, which may load in place, are discarded.
TEST_F(RegelnTest, NeueFenster) {
  struct Fall {
    std::string_view adresse;
    NeuesFenster ziel;
  } faelle[] = {
      {HEIM, NeuesFenster::Hier},
      {"http://app.tandorel.de:1/x", NeuesFenster::Hier},
      {FREMD, NeuesFenster::Browser},
      {"https://login.microsoftonline.com/", NeuesFenster::Browser},
      {"https://accounts.google.com/", NeuesFenster::Browser},
      {"about:blank", NeuesFenster::Verworfen},
      {"javascript:alert(1)", NeuesFenster::Verworfen},
      {"file:///C:/x", NeuesFenster::Verworfen},
      {"ms-settings:", NeuesFenster::Verworfen},
      {"HTTPS://fremd.example/", NeuesFenster::Verworfen},
      {"https://fremd.example/\"x", NeuesFenster::Verworfen},
      {"", NeuesFenster::Verworfen},
  };
  for (const auto& f : faelle) EXPECT_EQ(regeln.neues_fenster(f.adresse), f.ziel) << f.adresse;
  // A running sign-in flow changes nothing for new windows.
  ASSERT_EQ(regeln.navigation(MICROSOFT, 0), Weg::MicrosoftAnmeldung);
  // The same address would be Erlaubt for navigation at this moment.
  EXPECT_EQ(regeln.neues_fenster(FREMD), NeuesFenster::Browser);
}

// Scheme, host and port must all match. An explicit 443 equals the https default, but http on port
// 443 is refused because the scheme differs. The home host on another port may load as a page and
// still gets no microphone.
TEST_F(RegelnTest, MikrofonNurFuerDenUrsprungDesDienstes) {
  struct Fall {
    Recht recht;
    std::string_view ursprung;
    bool gewaehrt;
  } faelle[] = {
      {Recht::Mikrofon, "https://app.tandorel.de", true},
      {Recht::Mikrofon, "https://app.tandorel.de/", true},
      {Recht::Mikrofon, "https://APP.tandorel.de:443", true},
      {Recht::Mikrofon, "http://app.tandorel.de", false},
      {Recht::Mikrofon, "http://app.tandorel.de:443", false},
      {Recht::Mikrofon, "https://app.tandorel.de:8443", false},
      {Recht::Mikrofon, "https://app.tandorel.de:99999", false},
      {Recht::Mikrofon, "https://fremd.example", false},
      {Recht::Mikrofon, "https://login.microsoftonline.com", false},
      {Recht::Mikrofon, "blob:https://app.tandorel.de/x", false},
      {Recht::Mikrofon, "", false},
      {Recht::Anderes, "https://app.tandorel.de", false},
  };
  // Captures by reference, so the second run sees the flow started in between.
  const auto pruefen = [&](const char* wann) {
    for (const auto& f : faelle)
      EXPECT_EQ(regeln.gewaehren(f.recht, f.ursprung), f.gewaehrt) << wann << " " << f.ursprung;
  };
  pruefen("ohne Anmeldung");
  ASSERT_EQ(regeln.navigation(MICROSOFT, 0), Weg::MicrosoftAnmeldung);
  // Proves that the flow is really running before the table is checked again.
  ASSERT_EQ(regeln.navigation(FREMD, 1), Weg::Erlaubt);
  pruefen("waehrend einer Anmeldung");
  EXPECT_FALSE(regeln.gewaehren(Recht::Mikrofon, "https://idp.firma.example"));
}

// Plain http is accepted when the service itself uses it. Without a port the http default 80
// applies, which differs from 8765.
TEST(RegelnPort, EntwicklungsdienstMitPort) {
  const Regeln regeln{Heimat::aus("http://127.0.0.1:8765")};
  EXPECT_TRUE(regeln.gewaehren(Recht::Mikrofon, "http://127.0.0.1:8765"));
  EXPECT_FALSE(regeln.gewaehren(Recht::Mikrofon, "http://127.0.0.1"));
  EXPECT_FALSE(regeln.gewaehren(Recht::Mikrofon, "http://127.0.0.1:8766"));
  EXPECT_FALSE(regeln.gewaehren(Recht::Mikrofon, "https://127.0.0.1:8765"));
}

// The rest of a discarded address may hold secrets such as a token, so the line names only the
// scheme, in lower case. Even that must be well formed: a leading digit, a line break or 33
// letters before the colon yield the fixed text instead.
TEST(VerworfenZeile, NenntNurDasSchema) {
  struct Fall {
    std::string_view adresse, zeile;
  } faelle[] = {
      {"file:///C:/geheim?token=abc", "Portal: Adresse mit Schema file verworfen"},
      {"MS-Settings:privacy", "Portal: Adresse mit Schema ms-settings verworfen"},
      {"web+tandorel:x", "Portal: Adresse mit Schema web+tandorel verworfen"},
      {"", "Portal: Adresse ohne gültiges Schema verworfen"},
      {"1abc:x", "Portal: Adresse ohne gültiges Schema verworfen"},
      {"a\nZeile:x", "Portal: Adresse ohne gültiges Schema verworfen"},
      {"abcdefghijklmnopqrstuvwxyzabcdefg:x", "Portal: Adresse ohne gültiges Schema verworfen"},
  };
  for (const auto& f : faelle) EXPECT_EQ(verworfen_zeile(f.adresse), f.zeile) << f.adresse;
}

}  // namespace
}  // namespace kern::portal
