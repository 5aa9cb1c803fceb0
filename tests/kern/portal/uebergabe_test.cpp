/*
 * Checks how the address that opens the web portal is built. With an API token, portal_adresse
 * fetches a one-time token and returns a handover address carrying that token and the target page.
 * Without an API token it makes no request, and if the fetch fails it logs one line; both cases
 * return the plain page address. A fake network supplies the replies and records the requests, and
 * a log recorder holds the lines.
 */
#include "kern/portal/uebergabe.hpp"

#include <gtest/gtest.h>

#include "kern/schnittstelle/pfade.hpp"
#include "tests/gemeinsam/netz_attrappe.hpp"
#include "tests/gemeinsam/protokoll_mitschnitt.hpp"

namespace kern::portal {
namespace {

using schnittstelle::Schnittstelle;

const std::string ROUTE(schnittstelle::pfad::EINMAL_TOKEN);

class UebergabeTest : public ::testing::Test {
 protected:
  // Each call builds a new client on the same fake network, so replies set before and requests
  // read after belong to one record. The doubled slash at the end of the base address must not
  // reach the results.
  Schnittstelle mit_token() const { return Schnittstelle::neu("https://dienst.test//", "api-geheim", netz); }

  std::shared_ptr<test::NetzAttrappe> netz = std::make_shared<test::NetzAttrappe>();
  test::Protokollmitschnitt protokoll;
};

TEST_F(UebergabeTest, MitEinmalTokenAngemeldet) {
  // The token contains characters with a meaning in a query: a plain + could be read as a space
  // there. The # of the target must be encoded as well, or everything after it would become a
  // fragment and not reach the server.
  netz->antworte_auf("GET", ROUTE, 200, R"({"token": "e1/+=", "gueltigSekunden": 60})");
  EXPECT_EQ(portal_adresse(mit_token(), "/einstellungen#kalender"),
            "https://dienst.test/api/v1/web-uebergabe?t=e1%2F%2B%3D&ziel=%2Feinstellungen%23kalender");
  const auto anfragen = netz->anfragen();
  ASSERT_EQ(anfragen.size(), 1u);
  EXPECT_EQ(anfragen[0].methode, "GET");
  EXPECT_EQ(anfragen[0].adresse, "https://dienst.test/api/auth/one-time-token/generate");
  // The extra parentheses keep the macro from splitting its argument at the comma.
  EXPECT_EQ(anfragen[0].kopf, (netz::Kopfzeilen{{"Authorization", "Bearer api-geheim"}}));
  EXPECT_EQ(anfragen[0].koerper, "");
  EXPECT_TRUE(protokoll.zeilen().empty());
}

// A target starting with two slashes would name another host, so it is replaced by the root page,
// encoded as %2F.
TEST_F(UebergabeTest, ZielWirdRepariert) {
  netz->antworte_auf("GET", ROUTE, 200, R"({"token": "e2"})");
  EXPECT_EQ(portal_adresse(mit_token(), "//fremd.example/"), "https://dienst.test/api/v1/web-uebergabe?t=e2&ziel=%2F");
}

TEST_F(UebergabeTest, OhneTokenKeineAnfrage) {
  const auto klient = Schnittstelle::neu("https://dienst.test//", std::nullopt, netz);
  EXPECT_EQ(portal_adresse(klient, "/"), "https://dienst.test/");
  // An empty target also becomes the root page.
  EXPECT_EQ(portal_adresse(klient, ""), "https://dienst.test/");
  EXPECT_EQ(portal_adresse(klient, "/einstellungen#kalender"), "https://dienst.test/einstellungen#kalender");
  EXPECT_TRUE(netz->anfragen().empty());
  EXPECT_TRUE(protokoll.zeilen().empty());
}

// An error status quotes the server's message, taken from the JSON field or from the raw body. A
// 200 without a usable token gets a fixed text, because its body might contain the token.
TEST_F(UebergabeTest, OhneEinmalTokenDieSeiteSelbst) {
  struct Fall {
    std::uint16_t status;  // 0: the transport fails
    std::string_view koerper;
    std::string_view zeile;
  } faelle[] = {
      {500, R"({"fehler": "kaputt"})", "Einmal-Token für das Portal: Server 500: kaputt"},
      {403, "verboten", "Einmal-Token für das Portal: Server 403: verboten"},
      {401, R"({"error": "invalid_token"})", "Einmal-Token für das Portal: nicht angemeldet"},
      {0, "Senden: 12029", "Einmal-Token für das Portal: Netz: Senden: 12029"},
      {200, R"({"token": 5})", "Einmal-Token für das Portal: Server 200: Antwort ohne Einmal-Token"},
      {200, R"({"token": ""})", "Einmal-Token für das Portal: Server 200: Antwort ohne Einmal-Token"},
      {200, R"(["token", "e3"])", "Einmal-Token für das Portal: Server 200: Antwort ohne Einmal-Token"},
      // The token in another form is never quoted.
      {200, R"({"token": ["e4-geheim"]})", "Einmal-Token für das Portal: Server 200: Antwort ohne Einmal-Token"},
      {200, "e5-geheim", "Einmal-Token für das Portal: Server 200: Antwort ohne Einmal-Token"},
  };
  for (const auto& f : faelle) {
    // The recorder keeps lines across rows, so the count before the call shows that exactly one
    // was added.
    const std::size_t vorher = protokoll.zeilen().size();
    if (f.status == 0) {
      netz->scheitere_auf("GET", ROUTE, std::string(f.koerper));
    } else {
      netz->antworte_auf("GET", ROUTE, f.status, f.koerper);
    }
    EXPECT_EQ(portal_adresse(mit_token(), "/einstellungen#kalender"), "https://dienst.test/einstellungen#kalender")
        << f.koerper;
    const auto zeilen = protokoll.zeilen();
    ASSERT_EQ(zeilen.size(), vorher + 1) << f.koerper;
    EXPECT_EQ(zeilen.back(), f.zeile);
  }
  // One request per row: no failure is retried.
  EXPECT_EQ(netz->anfragen().size(), std::size(faelle));
}

}  // namespace
}  // namespace kern::portal
