/*
 * The device sign-in runs here against a scripted network and a clock that moves just when the
 * code waits, so hours of polling take no real time. Each test queues the answers in the order the
 * sign-in will ask: code request, token polls, then the user query. The fixture collects the
 * callback's results and the time of each poll, which together show interval, deadline and cancel
 * behaviour. After each fixture test the log is searched for the two secrets. The final test uses
 * the real clock and a second thread to check that a cancel gets through.
 */
#include "kern/anmeldung/anmeldung.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <future>
#include <limits>
#include <thread>

#include "kern/texte.hpp"
#include "tests/gemeinsam/netz_attrappe.hpp"
#include "tests/gemeinsam/protokoll_mitschnitt.hpp"

namespace kern::anmeldung {
namespace {

using namespace std::chrono_literals;
using texte::T;

// These two values are searched for in the log after each fixture test, so scripted answers that
// should prove secrecy must contain them literally.
constexpr std::string_view DEVICE_CODE = "dc-geheim-1";
constexpr std::string_view TOKEN = "tok-geheim-2";

// Time passes only when the sign-in waits.
class ProbeUhr : public Uhr {
 public:
  std::chrono::milliseconds jetzt() override { return stand; }
  void warten(std::chrono::milliseconds dauer) override {
    // The time moves and the count rises before the hook runs, so a hook sees the wait as already
    // over. Tests that cancel at the n-th wait rely on this order.
    stand += dauer;
    ++wartezuege;
    if (bei_warten) bei_warten();
  }
  // Must equal START_MS in the fixture, since poll times are recorded as the difference between
  // the two.
  std::chrono::milliseconds stand{1'000'000};
  std::uint64_t wartezuege = 0;
  std::function<void()> bei_warten;
};

// The given numbers are merged over the two fixed texts. An empty object leaves expires_in and
// interval out, which makes the reader use its defaults. The blank in the user code forces
// escaping in the prefilled address.
std::string code_antwort(const json::Wert& zahlen) {
  json::Wert w{{"device_code", DEVICE_CODE}, {"user_code", "AB CD"}};
  w.update(zahlen);
  return w.dump();
}

std::string fehler_antwort(std::string_view fehler) { return json::Wert{{"error", fehler}}.dump(); }
const std::string WARTEND = fehler_antwort("authorization_pending");
const std::string TOKEN_ANTWORT = json::Wert{{"access_token", TOKEN}, {"token_type", "Bearer"}}.dump();
constexpr std::string_view ICH_ANTWORT = R"({"user": {"id": "42", "email": "e@x"}, "tenant": {"name": "ACME"}})";

class AnmeldungTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Polls are recognised by the end of their address, so the code request and the user query
    // leave no time behind. The value is relative to the start, as the clock stands still during
    // requests.
    netz->beobachte([this](const test::NetzAttrappe::Anfrage& a) {
      if (a.adresse.ends_with("/device/token")) abfragen_ms.push_back(uhr.stand.count() - START_MS);
    });
  }
  void TearDown() override {
    // The language is a global shared by the whole test program. Without this, a test that
    // switches it would change the texts that later tests expect.
    texte::SPRACHE.store(sprache_vorher);
    // No secret in any log line.
    for (const std::string& zeile : protokoll.zeilen()) {
      EXPECT_EQ(zeile.find(DEVICE_CODE), std::string::npos) << zeile;
      EXPECT_EQ(zeile.find(TOKEN), std::string::npos) << zeile;
    }
  }

  // Runs a whole sign-in on the calling thread and returns when it has ended, so tests may look at
  // the results right afterwards. Each result must carry the same cancel object that was passed
  // in, because the receiver tells sign-ins apart by that identity.
  void lauf() {
    anmelden(klient, abbruch, [this](Ergebnis e) {
      EXPECT_EQ(e.anmeldung, abbruch);
      ergebnisse.push_back(std::move(e.art));
    }, uhr);
  }
  // The last result must be the failure with `text`, after the code.
  void endet_mit(std::string_view text) {
    // Exactly two results are demanded, so a failure reported twice is noticed. A fatal assertion
    // leaves just this helper; the calling test goes on.
    ASSERT_EQ(ergebnisse.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<Geraetecode>(ergebnisse[0]));
    ASSERT_TRUE(std::holds_alternative<Fehlgeschlagen>(ergebnisse[1]));
    EXPECT_EQ(std::get<Fehlgeschlagen>(ergebnisse[1]).text, text);
  }

  static constexpr std::int64_t START_MS = 1'000'000;
  std::shared_ptr<test::NetzAttrappe> netz = std::make_shared<test::NetzAttrappe>();
  // The two trailing slashes are deliberate input: the addresses checked below have a single slash
  // before the path, so the client must strip them.
  const schnittstelle::Schnittstelle klient = schnittstelle::Schnittstelle::neu("https://dienst.example//", std::nullopt, netz);
  const Abbruch abbruch = neuer_abbruch();
  ProbeUhr uhr;
  test::Protokollmitschnitt protokoll;
  // Read while the fixture is built, before a test body can switch the language, so the teardown
  // has the right value to restore.
  const texte::Sprache sprache_vorher = texte::SPRACHE.load();
  std::vector<std::variant<Geraetecode, Angemeldet, Fehlgeschlagen>> ergebnisse;
  // Time of each token request since the code came.
  std::vector<std::int64_t> abfragen_ms;
};

TEST_F(AnmeldungTest, VollstaendigeAnmeldung) {
  // The answers are used up in order: code, one poll still pending, the token, then the user
  // query.
  netz->antworte(200, code_antwort({{"expires_in", 600}, {"interval", 0}}));
  netz->antworte(400, WARTEND);
  netz->antworte(200, TOKEN_ANTWORT);
  netz->antworte(200, ICH_ANTWORT);
  lauf();

  ASSERT_EQ(ergebnisse.size(), 2u);
  // The answer names no address to visit, so both are built from the server address. The blank in
  // the code becomes %20, and the interval of 0 is raised to 1.
  EXPECT_EQ(std::get<Geraetecode>(ergebnisse[0]),
            (Geraetecode{std::string(DEVICE_CODE), "AB CD", "https://dienst.example/geraet",
                         "https://dienst.example/geraet?user_code=AB%20CD", 600, 1}));
  schnittstelle::Ich ich;
  ich.nutzer_id = "42";
  ich.email = "e@x";
  ich.firma = "ACME";
  EXPECT_EQ(std::get<Angemeldet>(ergebnisse[1]), (Angemeldet{"https://dienst.example", std::string(TOKEN), ich}));
  // Interval 0 polls every second.
  EXPECT_EQ(abfragen_ms, (std::vector<std::int64_t>{1000, 2000}));

  const auto anfragen = netz->anfragen();
  // Index 0 is the code request, 1 and 2 are the polls, and 3 is the user query, the first request
  // to carry the token.
  ASSERT_EQ(anfragen.size(), 4u);
  EXPECT_EQ(anfragen[0].methode, "POST");
  EXPECT_EQ(anfragen[0].adresse, "https://dienst.example/api/auth/device/code");
  // The body is compared as text, so the keys must come out in sorted order and without blanks.
  EXPECT_EQ(anfragen[0].koerper, R"({"client_id":"tandorel-windows","scope":"openid"})");
  EXPECT_EQ(anfragen[0].kopf, (netz::Kopfzeilen{{"Content-Type", "application/json"}}));
  EXPECT_EQ(anfragen[2].adresse, "https://dienst.example/api/auth/device/token");
  EXPECT_EQ(anfragen[2].koerper, R"({"client_id":"tandorel-windows","device_code":"dc-geheim-1",)"
                                 R"("grant_type":"urn:ietf:params:oauth:grant-type:device_code"})");
  EXPECT_EQ(anfragen[2].kopf, (netz::Kopfzeilen{{"Content-Type", "application/json"}}));
  EXPECT_EQ(anfragen[3].methode, "GET");
  EXPECT_EQ(anfragen[3].adresse, "https://dienst.example/api/v1/ich");
  EXPECT_EQ(anfragen[3].kopf, (netz::Kopfzeilen{{"Authorization", "Bearer tok-geheim-2"}}));
}

TEST_F(AnmeldungTest, OhneNutzerantwortTrotzdemAngemeldet) {
  netz->antworte(200, code_antwort({{"interval", 1}}));
  netz->antworte(200, TOKEN_ANTWORT);
  // The token is already in hand when the user query fails. The sign-in still counts, just with
  // the user details absent, instead of making the user start again.
  netz->scheitere("Senden: weg");
  lauf();
  ASSERT_EQ(ergebnisse.size(), 2u);
  EXPECT_EQ(std::get<Angemeldet>(ergebnisse[1]), (Angemeldet{"https://dienst.example", std::string(TOKEN), std::nullopt}));
}

TEST(Geraetecode, ZahlenDerAntwort) {
  struct Fall {
    const char* name;
    json::Wert zahlen;
    std::uint64_t gueltig_s, intervall_s;
  } faelle[] = {
      {"fehlen", json::Wert::object(), 600, 5},
      {"ganz", {{"expires_in", 30}, {"interval", 7}}, 30, 7},
      {"negativ", {{"expires_in", -3}, {"interval", -1}}, 0, 1},
      {"Bruch und Exponent", {{"expires_in", 29.9}, {"interval", 2e0}}, 29, 2},
      {"zu gross", {{"expires_in", 1e300}, {"interval", 0.5}}, std::numeric_limits<std::uint64_t>::max(), 1},
      {"keine Zahlen", {{"expires_in", "30"}, {"interval", true}}, 600, 5},
  };
  for (const Fall& f : faelle) {
    const auto code = Geraetecode::aus_antwort(json::lies(code_antwort(f.zahlen)), "https://h");
    ASSERT_TRUE(code) << f.name;
    EXPECT_EQ(code->gueltig_s, f.gueltig_s) << f.name;
    EXPECT_EQ(code->intervall_s, f.intervall_s) << f.name;
  }
  // Both codes are required as text. One missing, one of the wrong type, or no object at all gives
  // no device code.
  EXPECT_FALSE(Geraetecode::aus_antwort(json::lies(R"({"device_code": "d"})"), "https://h"));
  EXPECT_FALSE(Geraetecode::aus_antwort(json::lies(R"({"device_code": 1, "user_code": "u"})"), "https://h"));
  EXPECT_FALSE(Geraetecode::aus_antwort(nullptr, "https://h"));
}

TEST_F(AnmeldungTest, ZweimalLangsamerGibtFuenfzehnSekunden) {
  netz->antworte(200, code_antwort({{"interval", 5}}));
  netz->antworte(400, fehler_antwort("slow_down"));
  netz->antworte(400, fehler_antwort("slow_down"));
  netz->antworte(400, WARTEND);
  netz->antworte(200, TOKEN_ANTWORT);
  netz->antworte(200, ICH_ANTWORT);
  lauf();
  // Each slow_down adds 5 seconds for good: waits of 5, 10, 15 and again 15 seconds put the polls
  // at 5, 15, 30 and 45. The plain pending answer in between does not reset the interval.
  EXPECT_EQ(abfragen_ms, (std::vector<std::int64_t>{5000, 15000, 30000, 45000}));
  ASSERT_EQ(ergebnisse.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<Angemeldet>(ergebnisse[1]));
}

TEST_F(AnmeldungTest, FristLaeuftAb) {
  netz->antworte(200, code_antwort({{"expires_in", 30}, {"interval", 5}}));
  // More pending answers are queued than can be used, so the deadline and not an exhausted script
  // ends the loop.
  for (int i = 0; i < 10; ++i) netz->antworte(400, WARTEND);
  lauf();
  // The wait that would end at 30 seconds reaches the deadline itself, and no poll goes out then,
  // so the last one is at 25.
  EXPECT_EQ(abfragen_ms, (std::vector<std::int64_t>{5000, 10000, 15000, 20000, 25000}));
  endet_mit(texte::t(T::CodeAbgelaufen));
}

TEST_F(AnmeldungTest, KeinWartenUeberDieFristHinaus) {
  struct Fall {
    std::uint64_t gueltig_s, intervall_s;
    std::vector<std::int64_t> abfragen_ms;
  } faelle[] = {
      {30, 3600, {}},
      {12, 5, {5000, 10000}},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.intervall_s);
    ergebnisse.clear();
    abfragen_ms.clear();
    // Fixture members live through the whole loop, so the clock is set back for each case;
    // otherwise the poll times would count on from the previous one.
    uhr.stand = std::chrono::milliseconds(START_MS);
    netz->antworte(200, code_antwort({{"expires_in", f.gueltig_s}, {"interval", f.intervall_s}}));
    // Exactly as many answers as expected polls: one poll too many would find no answer in the
    // script and fail the test.
    for (std::size_t i = 0; i < f.abfragen_ms.size(); ++i) netz->antworte(400, WARTEND);
    lauf();
    EXPECT_EQ(abfragen_ms, f.abfragen_ms);
    EXPECT_EQ(uhr.stand.count() - START_MS, static_cast<std::int64_t>(f.gueltig_s * 1000));
    endet_mit(texte::t(T::CodeAbgelaufen));
  }
}

TEST_F(AnmeldungTest, RiesigeZahlenLaufenNichtUeber) {
  // A deadline that wrapped would lie in the past, and an interval that wrapped would poll at once.
  netz->antworte(200, code_antwort({{"expires_in", 1e300}, {"interval", 1}}));
  netz->antworte(400, fehler_antwort("slow_down"));
  netz->antworte(200, TOKEN_ANTWORT);
  netz->antworte(200, ICH_ANTWORT);
  lauf();
  // The first poll comes after 1 second; slow_down makes the interval 6, so the next is at 1 + 6 =
  // 7 seconds.
  EXPECT_EQ(abfragen_ms, (std::vector<std::int64_t>{1000, 7000}));
  ASSERT_EQ(ergebnisse.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<Angemeldet>(ergebnisse[1]));

  ergebnisse.clear();
  netz->antworte(200, code_antwort({{"interval", std::numeric_limits<std::uint64_t>::max()}}));
  // The first half of the test has already counted waits, and the hook below compares with an
  // absolute number.
  uhr.wartezuege = 0;
  uhr.bei_warten = [this] {
    if (uhr.wartezuege >= 3) abbruch->store(true);
  };
  lauf();
  // Three waits without a request show that the huge interval really is waited for. Had it wrapped
  // to something small, a poll would have gone out unscripted.
  EXPECT_EQ(uhr.wartezuege, 3u);
  EXPECT_EQ(ergebnisse.size(), 1u);
}

TEST_F(AnmeldungTest, EndeDurchDenDienst) {
  struct Fall {
    const char* name;
    std::uint16_t status;
    std::string koerper;
    std::string text;
  } faelle[] = {
      {"abgelaufen", 400, fehler_antwort("expired_token"), std::string(texte::t(T::CodeAbgelaufen))},
      {"abgelehnt", 400, fehler_antwort("access_denied"), std::string(texte::t(T::AnmeldungAbgelehnt))},
      {"abgelehnt mit 403", 403, fehler_antwort("access_denied"), std::string(texte::t(T::AnmeldungAbgelehnt))},
      {"unbekannter Fehler", 400, R"({"error": "invalid_grant", "error_description": "Code unbekannt"})",
       "Server 400: Code unbekannt"},
      {"unbekannter Fehler ohne Beschreibung", 400, fehler_antwort("unsupported_grant_type"),
       "Server 400: unsupported_grant_type"},
      {"Fehler keine Zeichenkette", 400, R"({"error": 5, "message": "kaputt"})", "Server 400: kaputt"},
      // Plain text or JSON without a message may be a secret in any form: never quoted.
      {"Klartext", 404, "Wartungsarbeiten bis 12 Uhr", "Server 404: Antwort ohne lesbare Meldung"},
      {"Geraetecode als Klartext", 400, "dc-geheim-123456", "Server 400: Antwort ohne lesbare Meldung"},
      {"JSON-Text", 400, R"("dc-geheim-1")", "Server 400: Antwort ohne lesbare Meldung"},
      {"JSON ohne Meldung", 400, R"({"wert": "dc-geheim-1"})", "Server 400: Antwort ohne lesbare Meldung"},
      // A body that names a secret of the grant may carry it: never quoted.
      {"200 ohne Token", 200, R"({"access_token": 7, "message": "dc-geheim-1"})",
       "Server 200: Antwort ohne lesbare Meldung"},
      {"200 mit leerem Token", 200, R"({"access_token": ""})", "Server 200: Antwort ohne lesbare Meldung"},
      {"Auffrischtoken", 400, R"({"error": "invalid_grant", "refresh_token": "tok-geheim-2"})",
       "Server 400: Antwort ohne lesbare Meldung"},
      {"Identitaetstoken", 400, R"({"error_description": "tok-geheim-2", "id_token": 1})",
       "Server 400: Antwort ohne lesbare Meldung"},
      {"Geraetecode im Klartext", 404, "device_code=dc-geheim-1", "Server 404: Antwort ohne lesbare Meldung"},
  };
  for (const Fall& f : faelle) {
    ergebnisse.clear();
    netz->antworte(200, code_antwort({{"interval", 1}}));
    // A pending poll comes first in each case, so the end is met inside the running loop and not
    // just on the first request.
    netz->antworte(400, WARTEND);
    netz->antworte(f.status, f.koerper);
    lauf();
    SCOPED_TRACE(f.name);
    endet_mit(f.text);
  }
  // These ends reach the user through the callback; the log lines of the sign-in are for passing
  // failures and cancels.
  EXPECT_TRUE(protokoll.mit("Anmeldung").empty());
}

TEST_F(AnmeldungTest, TextInDerSpracheDerOberflaeche) {
  // The text is chosen when the failure is reported, so the language has to be set before the run.
  texte::SPRACHE.store(texte::Sprache::En);
  netz->antworte(200, code_antwort({{"interval", 1}}));
  netz->antworte(400, fehler_antwort("access_denied"));
  lauf();
  endet_mit("Sign-in was denied in the browser.");
}

TEST_F(AnmeldungTest, VoruebergehendeFehlerWartenWeiter) {
  netz->antworte(200, code_antwort({{"interval", 2}}));
  netz->antworte(503, R"({"fehler": "Wartung"})");
  netz->scheitere("Senden: 12029");
  // The error text would normally be quoted, but the body also has a token field, so the whole
  // message is withheld. The status alone makes it a passing failure.
  netz->antworte(429, R"({"error": "zu viel", "access_token": "tok-geheim-2"})");
  netz->antworte(408, "");
  netz->antworte(500, "dc-geheim-123456");
  netz->antworte(200, TOKEN_ANTWORT);
  netz->antworte(200, ICH_ANTWORT);
  lauf();
  // The same interval throughout.
  EXPECT_EQ(abfragen_ms, (std::vector<std::int64_t>{2000, 4000, 6000, 8000, 10000, 12000}));
  // The log gives the reason for each further wait. The status is kept even where the body is
  // withheld or empty.
  EXPECT_EQ(protokoll.mit("Anmeldung"), (std::vector<std::string>{
                                            "Anmeldung: Server 503: Wartung, weiter warten",
                                            "Anmeldung: Netz: Senden: 12029, weiter warten",
                                            "Anmeldung: Server 429: Antwort ohne lesbare Meldung, weiter warten",
                                            "Anmeldung: Server 408: Antwort ohne lesbare Meldung, weiter warten",
                                            "Anmeldung: Server 500: Antwort ohne lesbare Meldung, weiter warten",
                                        }));
  ASSERT_EQ(ergebnisse.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<Angemeldet>(ergebnisse[1]));
}

// A poll nobody scripted fails the test and ends the sign-in at once: the fake's answer is one the
// sign-in gives up on, not a passing failure it would wait out for as long as the code lives.
TEST_F(AnmeldungTest, UnvorgeseheneAnfrageEndetSofort) {
  // The enormous lifetime takes the deadline out of play, so nothing but the unscripted answer can
  // end the sign-in in time.
  netz->antworte(200, code_antwort({{"expires_in", 1e300}, {"interval", 1}}));
  // Only a loop that never ends gets here; it is stopped so the test reports it.
  uhr.bei_warten = [this] {
    if (uhr.wartezuege >= 100) abbruch->store(true);
  };
  // The macro expects exactly one non-fatal failure with this text and absorbs it. A second stray
  // poll would therefore fail the test as well.
  EXPECT_NONFATAL_FAILURE(lauf(), "Anfrage ohne Antwort im Skript: POST https://dienst.example/api/auth/device/token");
  // Status 418 is not among those waited out, which is why the loop ends after one poll at 1
  // second.
  endet_mit("Server 418: Attrappe: nicht vorgesehen");
  EXPECT_EQ(abfragen_ms, std::vector<std::int64_t>{1000});
}

TEST_F(AnmeldungTest, CodeNichtErhalten) {
  struct Fall {
    const char* name;
    std::optional<std::uint16_t> status;  // none: the transport fails
    std::string koerper;
    std::string text;
  } faelle[] = {
      {"Serverfehler", 500, R"({"fehler": "kaputt"})", "Code ließ sich nicht holen: Server 500: kaputt"},
      {"ohne Benutzercode", 200, R"({"device_code": "dc-geheim-1"})",
       "Code ließ sich nicht holen: Server 200: Antwort ohne Gerätecode"},
      {"Klartext", 503, "Wartungsarbeiten bis 12 Uhr",
       "Code ließ sich nicht holen: Server 503: Antwort ohne lesbare Meldung"},
      {"Geraetecode als Klartext", 500, "dc-geheim-123456",
       "Code ließ sich nicht holen: Server 500: Antwort ohne lesbare Meldung"},
      {"Geraetecode im Klartext", 502, "device_code dc-geheim-1",
       "Code ließ sich nicht holen: Server 502: Antwort ohne lesbare Meldung"},
      {"Netz", std::nullopt, "Verbindung: 12029", "Code ließ sich nicht holen: Netz: Verbindung: 12029"},
  };
  // Not consulted here: the shell tells a cancelled sign-in by the identity.
  abbruch->store(true);
  for (const Fall& f : faelle) {
    ergebnisse.clear();
    if (f.status) {
      netz->antworte(*f.status, f.koerper);
    } else {
      netz->scheitere(f.koerper);
    }
    lauf();
    ASSERT_EQ(ergebnisse.size(), 1u) << f.name;
    ASSERT_TRUE(std::holds_alternative<Fehlgeschlagen>(ergebnisse[0])) << f.name;
    EXPECT_EQ(std::get<Fehlgeschlagen>(ergebnisse[0]).text, f.text) << f.name;
  }
  // One request per case: a failed code request is neither repeated nor followed by a poll.
  EXPECT_EQ(netz->anfragen().size(), std::size(faelle));
}

TEST_F(AnmeldungTest, AbbruchEndetStill) {
  netz->antworte(200, code_antwort({{"interval", 5}}));
  uhr.bei_warten = [this] {
    // A wait is cut into steps of 100 ms, each followed by a look at the flag. Setting it in the
    // second step ends the 5-second wait at 200 ms.
    if (uhr.wartezuege >= 2) abbruch->store(true);
  };
  lauf();
  ASSERT_EQ(ergebnisse.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<Geraetecode>(ergebnisse[0]));
  // Seen before the next 100 ms step.
  EXPECT_EQ(uhr.stand.count() - START_MS, 200);
  EXPECT_TRUE(abfragen_ms.empty());
  EXPECT_EQ(protokoll.mit("Anmeldung"), std::vector<std::string>{"Anmeldung abgebrochen: abgebrochen"});
}

TEST_F(AnmeldungTest, AbbruchImLetztenSchrittFragtNichtMehr) {
  netz->antworte(200, code_antwort({{"interval", 1}}));
  netz->antworte(400, fehler_antwort("access_denied"));  // what a request would get
  // The tenth step of 100 ms ends the second; the cancel comes during it.
  uhr.bei_warten = [this] {
    // The flag is set when the wait is already complete, so it has to be checked once more between
    // the end of the wait and the request. Without that check the queued denial would be fetched.
    if (uhr.wartezuege == 10) abbruch->store(true);
  };
  lauf();
  EXPECT_EQ(uhr.stand.count() - START_MS, 1000);
  EXPECT_TRUE(abfragen_ms.empty());
  ASSERT_EQ(ergebnisse.size(), 1u);
  EXPECT_EQ(protokoll.mit("Anmeldung"), std::vector<std::string>{"Anmeldung abgebrochen: abgebrochen"});
}

TEST_F(AnmeldungTest, AbbruchWaehrendDerAbfrage) {
  // An end the service reports after the cancel is only logged; a token it hands out still counts.
  netz->antworte(200, code_antwort({{"interval", 1}}));
  netz->antworte(400, fehler_antwort("access_denied"));
  netz->beobachte([this](const test::NetzAttrappe::Anfrage& a) {
    // The flag is set while the poll is under way, past the last check before sending, so the
    // answer arrives for a sign-in already cancelled.
    if (a.adresse.ends_with("/device/token")) abbruch->store(true);
  });
  lauf();
  ASSERT_EQ(ergebnisse.size(), 1u);
  EXPECT_EQ(protokoll.mit("Anmeldung"),
            std::vector<std::string>{"Anmeldung abgebrochen: Die Anmeldung wurde im Browser abgelehnt."});

  ergebnisse.clear();
  // Both runs share one cancel object, and a flag still set would end the second run during its
  // first wait. The observer sets it again at the poll.
  abbruch->store(false);
  netz->antworte(200, code_antwort({{"interval", 1}}));
  netz->antworte(200, TOKEN_ANTWORT);
  netz->antworte(200, ICH_ANTWORT);
  lauf();
  ASSERT_EQ(ergebnisse.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<Angemeldet>(ergebnisse[1]));
}

TEST(AnmeldungFaden, AbbruchMitEchterUhr) {
  auto netz = std::make_shared<test::NetzAttrappe>();
  // Without expires_in the code lives for 600 seconds, so the loop would sit in its wait far
  // beyond the bound below if the flag were not heard.
  netz->antworte(200, code_antwort({{"interval", 3600}}));
  const auto klient = schnittstelle::Schnittstelle::neu("https://h", std::nullopt, netz);
  const Abbruch abbruch = neuer_abbruch();
  std::promise<void> code_da;
  // Atomic because the callback runs on the sign-in thread and this thread reads the count.
  std::atomic<int> ergebnisse = 0;
  std::thread faden([&] {
    anmelden(klient, abbruch, [&](Ergebnis e) {
      // The count guards the promise, which may be fulfilled just once; a second call would throw.
      if (++ergebnisse == 1 && std::holds_alternative<Geraetecode>(e.art)) code_da.set_value();
    });
  });
  // Waits until the code has been delivered, so the cancel falls into the polling phase and not
  // into the code request, where it has no effect.
  code_da.get_future().wait();
  const auto gesetzt = std::chrono::steady_clock::now();
  abbruch->store(true);
  // Joining first means that no callback can still be running when the results are counted and the
  // captured locals go away.
  faden.join();
  // Within 100 ms in principle; the bound only catches a loop that ignores the flag.
  EXPECT_LT(std::chrono::steady_clock::now() - gesetzt, 5s);
  EXPECT_EQ(ergebnisse.load(), 1);
  // The code request stays the only one: the cancel came before the first poll was due.
  EXPECT_EQ(netz->anfragen().size(), 1u);
}

}  // namespace
}  // namespace kern::anmeldung
