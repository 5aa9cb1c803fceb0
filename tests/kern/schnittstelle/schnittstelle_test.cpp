/*
 * Covers the service client from its helpers up to whole calls: percent-encoding, picking a
 * message out of an error body, endpoint paths, the general request functions, and the calls for
 * the user's profile and for notes. Client tests queue replies in a shared NetzAttrappe, make the
 * call and then inspect the recorded requests. The general request leaves most statuses to its
 * caller, and the calls built on it turn them into values, errors or log lines.
 */
#include "kern/schnittstelle/schnittstelle.hpp"

#include <gtest/gtest.h>


#include "kern/protokoll.hpp"
#include "kern/schnittstelle/pfade.hpp"
#include "kern/utf8.hpp"
#include "tests/gemeinsam/netz_attrappe.hpp"
#include "tests/gemeinsam/protokoll_mitschnitt.hpp"

namespace kern::schnittstelle {
namespace {

// U+FFFD in UTF-8, which meldung puts where bytes form no valid character.
const std::string ERSATZ = "\xef\xbf\xbd";

// Repeats a byte sequence, so a two-byte character taken 1000 times gives 1000 characters but 2000
// bytes. The length tests rely on that difference.
std::string wiederholt(std::string_view stueck, std::size_t mal) {
  std::string s;
  for (std::size_t i = 0; i < mal; ++i) s += stueck;
  return s;
}

TEST(Kodiere, Faelle) {
  struct Fall {
    std::string text, erwartet;
  } faelle[] = {
      {"a b/\xc3\xbc~", "a%20b%2F%C3%BC~"},
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {"%&=?#+", "%25%26%3D%3F%23%2B"},
      {std::string("\0\xff", 2), "%00%FF"},
  };
  // Encoding works byte by byte: the two bytes of "ü" become %C3%BC. The last case is built with
  // an explicit length, since its leading NUL would otherwise end the string.
  for (const auto& f : faelle) EXPECT_EQ(kodiere(f.text), f.erwartet) << f.text;
}

TEST(Meldung, Faelle) {
  struct Fall {
    const char* was;
    std::string koerper, erwartet;
  } faelle[] = {
      {"error_description before error", R"({"error":"invalid_grant","error_description":"Code unbekannt"})",
       "Code unbekannt"},
      {"a number is passed over", R"({"message":5,"error":"slow_down"})", "slow_down"},
      {"fehler first, even empty", R"({"code":"X","fehler":""})", ""},
      {"code last", R"({"code":"E42","detail":"x"})", "E42"},
      {"no string member: the body", R"({"error":{"x":1}})", R"({"error":{"x":1}})"},
      {"not an object", R"(["fehler"])", R"(["fehler"])"},
      {"plain text", "Bad Gateway", "Bad Gateway"},
      {"empty", "", ""},
      {"300 bytes of text", std::string(300, 'x'), std::string(200, 'x')},
      {"character cut at byte 200", std::string(199, 'x') + "\xc3\xbc" "y", std::string(199, 'x') + ERSATZ},
      {"ill-formed bytes", "a\xff" "b", "a" + ERSATZ + "b"},
      {"a message of 1,000 characters stays whole", R"({"message":")" + wiederholt("\xc3\xa4", 1000) + "\"}",
       wiederholt("\xc3\xa4", 1000)},
      {"a longer message is cut", R"({"fehler":")" + wiederholt("\xc3\xa4", 5000) + "\"}",
       wiederholt("\xc3\xa4", 1000) + "\xe2\x80\xa6"},
  };
  // A string member wins over the raw body, and "fehler" wins even when empty. The two limits use
  // different units: a raw body is cut at 200 bytes, a member at 1000 characters followed by an
  // ellipsis. With 199 times "x" and then "ü", the cut leaves half a character, which turns into
  // one replacement character.
  for (const auto& f : faelle) EXPECT_EQ(meldung(utf8::bytes(f.koerper)), f.erwartet) << f.was;
}

TEST(Pfade, AlleEndpunkte) {
  struct Fall {
    std::string pfad, erwartet;
  } faelle[] = {
      {std::string(pfad::GERAETECODE), "api/auth/device/code"},
      {std::string(pfad::GERAETETOKEN), "api/auth/device/token"},
      {std::string(pfad::ICH), "api/v1/ich"},
      {pfad::termine(1), "api/v1/termine?tage=1"},
      {std::string(pfad::AUFNAHMEN), "api/v1/aufnahmen"},
      {pfad::stueck("a/b", "system", 12), "api/v1/aufnahmen/a%2Fb/stuecke/system/12"},
      {pfad::stueck("s", "../x", 0), "api/v1/aufnahmen/s/stuecke/..%2Fx/0"},
      {pfad::fertig("a b"), "api/v1/aufnahmen/a%20b/fertig"},
      {pfad::notizen("s"), "api/v1/aufnahmen/s/notizen"},
      {pfad::fortsetzen("s"), "api/v1/aufnahmen/s/fortsetzen"},
      {pfad::aufnahme("s?x"), "api/v1/aufnahmen/s%3Fx"},
      {std::string(pfad::EINMAL_TOKEN), "api/auth/one-time-token/generate"},
      {pfad::uebergabe("t&1", "/einstellungen#kalender"), "api/v1/web-uebergabe?t=t%261&ziel=%2Feinstellungen%23kalender"},
  };
  // Paths have no leading slash, as the client puts one after the base address. Ids and track
  // names are encoded as one segment, so "../x" stays inside its place as "..%2Fx". In the query,
  // an unencoded "&" would end the value and a "#" would start a fragment.
  for (const auto& f : faelle) EXPECT_EQ(f.pfad, f.erwartet);
}

// Also the base of the notes fixture below, which adds a log capture.
class Klient : public ::testing::Test {
 protected:
  Schnittstelle mit_token(std::string_view basis = "https://dienst.test") const {
    return Schnittstelle::neu(basis, "geheim", netz);
  }
  Schnittstelle ohne_token() const { return Schnittstelle::neu("https://dienst.test", std::nullopt, netz); }

  std::shared_ptr<test::NetzAttrappe> netz = std::make_shared<test::NetzAttrappe>();
};

TEST_F(Klient, AdresseOhneSchraegstricheAmEnde) {
  // Both trailing slashes are dropped, so that joining with a path gives exactly one.
  const auto s = mit_token("https://dienst.test//");
  EXPECT_EQ(s.basis(), "https://dienst.test");
  netz->antworte_auf("GET", "api/v1/ich", 200, "{}");
  ASSERT_TRUE(s.ich());
  ASSERT_EQ(netz->anfragen().size(), 1u);
  EXPECT_EQ(netz->anfragen()[0].adresse, "https://dienst.test/api/v1/ich");
  EXPECT_EQ(netz->anfragen()[0].methode, "GET");
  // This address lies directly under the base, without the "api/v1" prefix of the endpoints.
  EXPECT_EQ(s.notiz_adresse("a b"), "https://dienst.test/aufnahmen/a%20b");
}

TEST_F(Klient, TokenKommtZuletztUndNurWennVerlangt) {
  const auto s = mit_token();
  // One reply is queued for each of the two requests below.
  netz->antworte(200);
  netz->antworte(200);
  ASSERT_TRUE(s.anfrage("PUT", "api/x", {{"X-Sha256", "ab"}}, utf8::bytes("roh"), Token::mit));
  ASSERT_TRUE(s.anfrage("GET", "api/y", {{"X-A", "1"}}, {}, Token::ohne));
  const auto a = netz->anfragen();
  ASSERT_EQ(a.size(), 2u);
  // The caller's own headers keep their place in front, and Authorization is appended.
  EXPECT_EQ(a[0].kopf, (netz::Kopfzeilen{{"X-Sha256", "ab"}, {"Authorization", "Bearer geheim"}}));
  EXPECT_EQ(a[0].koerper, "roh");
  // With Token::ohne the token stays out of the request even though this client holds one.
  EXPECT_EQ(a[1].kopf, (netz::Kopfzeilen{{"X-A", "1"}}));
  EXPECT_EQ(a[1].koerper, "");
}

TEST_F(Klient, OhneTokenWirdNichtsGesendet) {
  EXPECT_EQ(ohne_token().anfrage("GET", "api/v1/ich", {}, {}, Token::mit).error(), Fehler::nicht_angemeldet());
  // ich() demands a token as well, so it fails the same way before anything is sent.
  EXPECT_EQ(ohne_token().ich().error(), Fehler::nicht_angemeldet());
  EXPECT_TRUE(netz->anfragen().empty());
}

TEST_F(Klient, StatusUndFehlerDerAnfrage) {
  // A 401 becomes an error only when the token was sent along; its body "weg" is dropped then.
  netz->antworte(401, "weg");
  EXPECT_EQ(mit_token().anfrage("GET", "api/v1/ich", {}, {}, Token::mit).error(), Fehler::nicht_angemeldet());

  // Without the token a 401 is an ordinary answer, handed back with status and body for the caller
  // to judge.
  netz->antworte(401, "weg");
  const auto ohne = mit_token().anfrage("POST", "api/auth/device/token", {}, {}, Token::ohne);
  ASSERT_TRUE(ohne);
  EXPECT_EQ(*ohne, (Antwort{401, {'w', 'e', 'g'}}));

  // Other statuses are not errors at this level. notizen_senden depends on that to treat 400 and
  // 404 differently from 500.
  netz->antworte(503, "voll");
  const auto voll = mit_token().anfrage("GET", "api/v1/ich", {}, {}, Token::mit);
  ASSERT_TRUE(voll);
  EXPECT_EQ(voll->status, 503);

  // A transport failure leaves no status to return, so it is an error whose text gets the prefix
  // "Netz: ".
  netz->scheitere("Senden: Verbindung abgelehnt (0x80072EFD)");
  const auto weg = mit_token().anfrage("GET", "api/v1/ich", {}, {}, Token::mit);
  ASSERT_FALSE(weg);
  EXPECT_EQ(weg.error().text(), "Netz: Senden: Verbindung abgelehnt (0x80072EFD)");
}

TEST_F(Klient, JsonKompaktMitInhaltstyp) {
  const json::Wert wert = {{"title", "Gr\xc3\xbc\xc3\x9f" "e"}, {"consentConfirmed", true}, {"participants", json::Wert::array()}};
  netz->antworte(201);
  ASSERT_TRUE(mit_token().json_anfrage("POST", "api/v1/aufnahmen", wert, Token::mit));
  const auto a = netz->anfragen().at(0);
  EXPECT_EQ(a.koerper, R"({"consentConfirmed":true,"participants":[],"title":"Grüße"})");
  EXPECT_EQ(a.kopf, (netz::Kopfzeilen{{"Content-Type", "application/json"}, {"Authorization", "Bearer geheim"}}));
}

TEST_F(Klient, IchLiestDieAntwort) {
  struct Fall {
    const char* was;
    const char* koerper;
    Ich erwartet;
  } faelle[] = {
      {"complete",
       R"({"user":{"id":"u1","name":"Erika","email":"e@x.org"},"tenant":{"name":"Firma","wege":{"hinweis":{"de":" Satz ","en":"Sentence"}}}})",
       {"u1", "Erika", "e@x.org", "Firma", std::pair<std::string, std::string>{" Satz ", "Sentence"}}},
      {"id as a number", R"({"user":{"id":7,"name":null}})", {}},
      {"en only blanks", R"({"user":{"id":"u"},"tenant":{"wege":{"hinweis":{"de":"Satz","en":" \t\u3000"}}}})",
       {"u", std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
      {"de missing", R"({"tenant":{"name":"F","wege":{"hinweis":{"en":"Sentence"}}}})",
       {"", std::nullopt, std::nullopt, "F", std::nullopt}},
      {"not an object", R"(["user"])", {}},
      {"not JSON", "<html>", {}},
  };
  // A 200 succeeds whatever its body holds. An id that is no string becomes empty, other unusable
  // fields become nullopt. The hint needs text in both languages: blanks alone do not count, not
  // even the wide space U+3000, yet the blanks around " Satz " are kept.
  for (const auto& f : faelle) {
    netz->antworte(200, f.koerper);
    const auto ich = mit_token().ich();
    ASSERT_TRUE(ich) << f.was;
    EXPECT_EQ(*ich, f.erwartet) << f.was;
  }
}

TEST_F(Klient, IchMitAnderemStatus) {
  // ich() itself turns a status such as 404 into an error and takes the message from the body.
  netz->antworte(404, R"({"message":"not found"})");
  EXPECT_EQ(mit_token().ich().error().text(), "Server 404: not found");
  netz->antworte(401, "");
  EXPECT_EQ(mit_token().ich().error(), Fehler::nicht_angemeldet());
}

class Notizen : public Klient {
 protected:
  std::string protokoll() const {
    std::string alles;
    // The blank before and the line break after each entry let a search for " text\n" match a
    // message that ends its line, whatever precedes it.
    for (const std::string& zeile : log.zeilen()) alles += " " + zeile + "\n";
    return alles;
  }
  // Parses the body of the latest request, so at least one must have been sent.
  json::Wert gesendet() const { return json::lies(netz->anfragen().back().koerper); }

  test::Protokollmitschnitt log;
};

TEST_F(Notizen, GrenzenInZeichen) {
  std::vector<ablage::Notiz> notizen;
  // One note more than the 500 that are sent: indexes 0 to 499 stay and "n500" is left out.
  for (int i = 0; i < 501; ++i) notizen.push_back({"n" + std::to_string(i), static_cast<std::uint64_t>(i) * 1000, "t"});
  // Two-byte and three-byte characters show that the limits count characters: 70 become 64 (128
  // bytes), and below 2500 become 2000 (6000 bytes).
  notizen[0].id = wiederholt("\xc3\xbc", 70);
  notizen[0].text = wiederholt("\xe2\x82\xac", 2500);
  // The largest 64-bit value must pass through JSON as an integer; a double would round it up.
  notizen[1].bei_ms = 18'446'744'073'709'551'615u;
  netz->antworte(200);

  // Comparing with true requires a value that is true, so an error fails here as well.
  ASSERT_EQ(mit_token().notizen_senden("a b", notizen), true);
  const auto a = netz->anfragen().at(0);
  EXPECT_EQ(a.methode, "PUT");
  EXPECT_EQ(a.adresse, "https://dienst.test/api/v1/aufnahmen/a%20b/notizen");
  const json::Wert liste = gesendet()["notizen"];
  ASSERT_EQ(liste.size(), 500u);
  EXPECT_EQ(liste[0]["id"], wiederholt("\xc3\xbc", 64));
  EXPECT_EQ(liste[0]["text"], wiederholt("\xe2\x82\xac", 2000));
  EXPECT_EQ(liste[1]["beiMs"], 18'446'744'073'709'551'615u);
  EXPECT_EQ(liste[499], (json::Wert{{"id", "n499"}, {"beiMs", 499000}, {"text", "t"}}));
  // The body has no member besides "notizen".
  EXPECT_EQ(gesendet().size(), 1u);
}

TEST_F(Notizen, AntwortStatus) {
  const std::vector<ablage::Notiz> eine = {{"n1", 5, "Beschluss"}};
  // A 400 or 404 gives false and a log line with id, status and message. It is a result, not an
  // error, unlike the statuses further down.
  netz->antworte(400, R"({"fehler":"zu lang"})");
  ASSERT_EQ(mit_token().notizen_senden("s1", eine), false);
  EXPECT_NE(protokoll().find(" Notizen für s1 nicht angenommen (400): zu lang\n"), std::string::npos) << protokoll();

  netz->antworte(404, "weg");
  ASSERT_EQ(mit_token().notizen_senden("s1", eine), false);
  EXPECT_NE(protokoll().find(" Notizen für s1 nicht angenommen (404): weg\n"), std::string::npos) << protokoll();

  netz->antworte(500, "kaputt");
  EXPECT_EQ(mit_token().notizen_senden("s1", eine).error(), Fehler::http(500, "kaputt"));
  netz->antworte(409, "");
  EXPECT_EQ(mit_token().notizen_senden("s1", eine).error(), Fehler::http(409, ""));
  netz->scheitere("Antwort: 0x80072EE2");
  EXPECT_EQ(mit_token().notizen_senden("s1", eine).error(), Fehler::netz("Antwort: 0x80072EE2"));
  EXPECT_EQ(ohne_token().notizen_senden("s1", eine).error(), Fehler::nicht_angemeldet());

  // An empty list is still sent, as an empty array, and not skipped.
  netz->antworte(200);
  ASSERT_EQ(mit_token().notizen_senden("s1", {}), true);
  EXPECT_EQ(gesendet(), (json::Wert{{"notizen", json::Wert::array()}}));
}

}  // namespace
}  // namespace kern::schnittstelle
