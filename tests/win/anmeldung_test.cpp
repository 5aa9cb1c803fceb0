// Device sign-in against the development service over WinHTTP, with the real clock: the service is
// set to a one-second interval, so each sign-in takes a few seconds.

#include "kern/anmeldung/anmeldung.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "kern/konten/konten.hpp"
#include "kern/texte.hpp"
#include "tests/gemeinsam/attrappen.hpp"
#include "tests/gemeinsam/protokoll_mitschnitt.hpp"
#include "tests/gemeinsam/temp_ordner.hpp"
#include "tests/win/dienst.hpp"
#include "tests/win/umgebung.hpp"
#include "win/anmeldedaten.hpp"

namespace kern::anmeldung {
namespace {

using texte::T;

// Runs the sign-in call for real and checks what it hands over, up to the token and account being
// stored and read back. The fixture sets the service's times, lauf() puts the outcomes from the
// callback into ergebnisse in their order, and the tests read that list: first the code, then
// success or a failure text. Since they read it right after lauf(), the call has to return after
// its last result.
class AnmeldungDienst : public test::Dienst {
 protected:
  void SetUp() override {
    test::Dienst::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function alone, so it has to be
    // checked here before the service is addressed.
    if (IsSkipped() || HasFatalFailure()) return;
    steuern("POST", "einstellungen", {{"intervall_s", 1}, {"gueltig_s", 60}});
  }

  // The whole sign-in; `bei_code` runs on receipt of the code, before the polling starts.
  void lauf(std::function<void(const Geraetecode&)> bei_code = nullptr) {
    const auto klient = schnittstelle::Schnittstelle::neu(basis + "/", std::nullopt, test::transport());
    anmelden(klient, abbruch, [&](Ergebnis e) {
      EXPECT_EQ(e.anmeldung, abbruch);
      // bei_code gets a reference into e.art, so it has to run before the next line moves the
      // value away.
      if (const auto* code = std::get_if<Geraetecode>(&e.art); code && bei_code) bei_code(*code);
      ergebnisse.push_back(std::move(e.art));
    });
  }

  void endet_mit(std::string_view text) {
    ASSERT_EQ(ergebnisse.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<Geraetecode>(ergebnisse[0]));
    ASSERT_TRUE(std::holds_alternative<Fehlgeschlagen>(ergebnisse[1]));
    EXPECT_EQ(std::get<Fehlgeschlagen>(ergebnisse[1]).text, text);
  }

  const Abbruch abbruch = neuer_abbruch();
  test::Protokollmitschnitt protokoll;
  std::vector<std::variant<Geraetecode, Angemeldet, Fehlgeschlagen>> ergebnisse;
};

TEST_F(AnmeldungDienst, BestaetigtBisZumKonto) {
  steuern("POST", "einstellungen", {{"auto_bestaetigen", true}});
  lauf();
  ASSERT_EQ(ergebnisse.size(), 2u);
  const auto& code = std::get<Geraetecode>(ergebnisse[0]);
  EXPECT_EQ(code.adresse, basis + "/geraet");
  EXPECT_EQ(code.adresse_komplett, basis + "/geraet?user_code=" + schnittstelle::kodiere(code.user_code));
  EXPECT_EQ(code.intervall_s, 1u);
  EXPECT_EQ(code.gueltig_s, 60u);
  ASSERT_TRUE(std::holds_alternative<Angemeldet>(ergebnisse[1]));
  const auto& angemeldet = std::get<Angemeldet>(ergebnisse[1]);
  EXPECT_EQ(angemeldet.server, basis);
  ASSERT_TRUE(angemeldet.ich);
  EXPECT_EQ(angemeldet.ich->nutzer_id, "nutzer-1");
  EXPECT_EQ(angemeldet.ich->email, "erika.mustermann@example.org");
  EXPECT_EQ(angemeldet.ich->firma, "Beispiel GmbH");
  // Neither the token nor the device code may reach the log.
  for (const std::string& zeile : protokoll.zeilen()) {
    EXPECT_EQ(zeile.find(angemeldet.token), std::string::npos) << zeile;
    EXPECT_EQ(zeile.find(code.device_code), std::string::npos) << zeile;
  }

  // What the shell then does with it: the token into the Credential Manager, the account into
  // konten.json; the next start keeps the account because its token reads back.
  std::random_device zufall;
  // Declared before speicher, so the variable is set while the store is built and goes after it.
  // The random number makes it unlikely that two runs use the same value.
  test::Umgebung praefix(win::anmeldedaten::UMGEBUNG, L"Tandorel-Test-" + std::to_wstring(zufall()));
  win::anmeldedaten::Anmeldespeicher speicher;
  test::TempOrdner ordner;
  const konten::Konto konto = konten::Konto::aus_ich(angemeldet.server, angemeldet.ich);
  ASSERT_TRUE(speicher.schreibe(konto_name(konto.id), angemeldet.token));
  konten::Konten k = konten::Konten::lesen(ordner.pfad());
  k.eintragen(konto);
  auto ablage = ablage::Ablage::oeffnen(ordner.pfad(), std::make_shared<test::ProbeTresor>());
  ASSERT_TRUE(ablage);
  const konten::Konten geladen =
      konten::Konten::laden(ordner.pfad(), konten::Umfeld{speicher, basis, test::transport(), **ablage});
  EXPECT_EQ(geladen.konten, std::vector<konten::Konto>{konto});
  EXPECT_EQ(geladen.aktiv, konto.id);
  // The token is taken from the store rather than from the result, so the request shows that it
  // survived the round trip and that the service accepts it.
  const auto ich = schnittstelle::Schnittstelle::neu(konto.server, speicher.lies(konto_name(konto.id)), test::transport()).ich();
  ASSERT_TRUE(ich) << ich.error().text();
  EXPECT_EQ(ich->nutzer_id, "nutzer-1");
  // Entries in the Credential Manager outlive the process, so the test takes its own out again.
  speicher.loesche(konto_name(konto.id));
}

TEST_F(AnmeldungDienst, ImBrowserAbgelehnt) {
  lauf([&](const Geraetecode& code) {
    steuern("POST", "geraet", {{"aktion", "ablehnen"}, {"user_code", code.user_code}});
  });
  endet_mit(texte::t(T::AnmeldungAbgelehnt));
}

TEST_F(AnmeldungDienst, CodeLaeuftAb) {
  // Replaces the 60 seconds from SetUp. Nobody confirms, so the code runs out after 2 seconds of
  // polling at one-second intervals.
  steuern("POST", "einstellungen", {{"gueltig_s", 2}});
  lauf();
  endet_mit(texte::t(T::CodeAbgelaufen));
}

TEST_F(AnmeldungDienst, VoruebergehenderFehlerWartetWeiter) {
  steuern("POST", "einstellungen", {{"auto_bestaetigen", true}});
  steuern("POST", "fehler", {{"pfad", "/api/auth/device/token"}, {"art", "status"}, {"status", 503}});
  lauf();
  ASSERT_EQ(ergebnisse.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<Angemeldet>(ergebnisse[1]));
  // Comparing the whole list also shows that the planned error hit one poll and that a following
  // one went through to the account.
  EXPECT_EQ(protokoll.mit("Anmeldung:"), std::vector<std::string>{"Anmeldung: Server 503: geplanter Fehler, weiter warten"});
}

}  // namespace
}  // namespace kern::anmeldung
