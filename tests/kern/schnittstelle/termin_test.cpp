/*
 * Checks how calendar events are read from JSON, singly and as a list with a state text, and how
 * termine_holen fetches them. The reading tests start from one complete event and vary it, so each
 * case shows the effect of a single member. The fetching tests script a mock transport that the
 * client shares, then look at the result and at the recorded request.
 */
#include "kern/schnittstelle/termin.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "tests/gemeinsam/netz_attrappe.hpp"

namespace kern::schnittstelle {
namespace {

// Milliseconds since 1970 in UTC; the two times are 1,800,000 apart, which is 30 minutes.
constexpr std::uint64_t NEUN_UHR = 1'741'338'000'000;      // 2025-03-07T09:00:00Z
constexpr std::uint64_t HALB_ZEHN = 1'741'339'800'000;     // 2025-03-07T09:30:00Z
constexpr const char* PFAD = "api/v1/termine?tage=1";

// An event with every member given, the base of the cases below.
json::Wert voll() {
  // The start carries an offset: 10:00 at +01:00 is 09:00 UTC and thus NEUN_UHR, while the end is
  // already in UTC. The attendees are of mixed types on purpose, since they are only counted.
  return json::lies(R"({"id": "t1", "title": "Planung", "start": "2025-03-07T10:00:00+01:00",
    "end": "2025-03-07T09:30:00Z", "allDay": false, "joinUrl": "https://treffen.test/1",
    "attendees": [{"email": "a@x"}, "b@x", 3], "recordingId": "r9", "aufnahme": "ja", "widerspruch": true})");
}

// Fields not set here keep their defaults, which is what an event with only id, start and end must
// give.
Termin neun_bis_halb_zehn(std::string id, std::string titel = "") {
  Termin t;
  t.id = std::move(id);
  t.titel = std::move(titel);
  t.start_ms = NEUN_UHR;
  t.ende_ms = HALB_ZEHN;
  return t;
}

TEST(TerminLesen, AlleFelder) {
  const auto t = Termin::aus_json(voll());
  ASSERT_TRUE(t);
  // All three attendees count, including the bare number.
  EXPECT_EQ(*t, (Termin{"t1", "Planung", NEUN_UHR, HALB_ZEHN, false, "https://treffen.test/1", 3, "r9", "ja", true}));
}

// One member of the full event replaced (or removed, for null): what becomes of the event.
TEST(TerminLesen, JedesFeldFuerSich) {
  struct Fall {
    const char* schluessel;
    json::Wert wert;  // null: the member is removed
    // Changes the expected event, which starts out as the full one, so a case names only the field
    // that differs.
    std::function<void(Termin&)> erwartet;  // none: the event is dropped
  };
  // Without a string id or a valid start and end there is no event; the other members fall back to
  // a default. Empty texts are treated differently: an empty id or recordingId is kept, an empty
  // joinUrl counts as none. The value of "aufnahme" must match exactly, so "Nein" and "ja " are
  // dropped. An object under "attendees" counts 0 although it has two members.
  const std::vector<Fall> faelle = {
      {"id", nullptr, nullptr},
      {"id", 7, nullptr},
      {"id", "", [](Termin& t) { t.id = ""; }},
      {"title", nullptr, [](Termin& t) { t.titel = ""; }},
      {"title", 5, [](Termin& t) { t.titel = ""; }},
      {"start", nullptr, nullptr},
      {"start", "morgen", nullptr},
      {"start", NEUN_UHR, nullptr},  // milliseconds as a number are no time stamp
      {"start", "1969-12-31T23:59:59Z", nullptr},
      {"end", "2025-13", nullptr},
      {"end", nullptr, nullptr},
      {"allDay", true, [](Termin& t) { t.ganztags = true; }},
      {"allDay", "true", [](Termin& t) { t.ganztags = false; }},
      {"allDay", 1, [](Termin& t) { t.ganztags = false; }},
      {"joinUrl", "", [](Termin& t) { t.join_url.reset(); }},
      {"joinUrl", 1, [](Termin& t) { t.join_url.reset(); }},
      {"joinUrl", nullptr, [](Termin& t) { t.join_url.reset(); }},
      {"attendees", json::Wert::object({{"a", 1}, {"b", 2}}), [](Termin& t) { t.teilnehmer = 0; }},
      {"attendees", 4, [](Termin& t) { t.teilnehmer = 0; }},
      {"attendees", json::Wert::array(), [](Termin& t) { t.teilnehmer = 0; }},
      {"recordingId", "", [](Termin& t) { t.aufnahme_id = ""; }},
      {"recordingId", 9, [](Termin& t) { t.aufnahme_id.reset(); }},
      {"aufnahme", "nein", [](Termin& t) { t.aufnahme = "nein"; }},
      {"aufnahme", "Nein", [](Termin& t) { t.aufnahme.reset(); }},
      {"aufnahme", "ja ", [](Termin& t) { t.aufnahme.reset(); }},
      {"aufnahme", "", [](Termin& t) { t.aufnahme.reset(); }},
      {"aufnahme", true, [](Termin& t) { t.aufnahme.reset(); }},
      {"widerspruch", "true", [](Termin& t) { t.widerspruch = false; }},
      {"widerspruch", nullptr, [](Termin& t) { t.widerspruch = false; }},
  };
  for (const auto& f : faelle) {
    // A new copy for each case keeps one replacement from leaking into the next.
    json::Wert w = voll();
    if (f.wert.is_null()) {
      w.erase(f.schluessel);
    } else {
      w[f.schluessel] = f.wert;
    }
    const auto t = Termin::aus_json(w);
    const std::string fall = std::string(f.schluessel) + " = " + f.wert.dump();
    // An entry given as nullptr makes an empty std::function, which tests as false and marks the
    // event as dropped.
    if (!f.erwartet) {
      EXPECT_FALSE(t) << fall;
      continue;
    }
    // Relies on the full event being read correctly, which the test AlleFelder checks field by
    // field.
    Termin erwartet = *Termin::aus_json(voll());
    f.erwartet(erwartet);
    ASSERT_TRUE(t) << fall;
    EXPECT_EQ(*t, erwartet) << fall;
  }
}

TEST(TerminLesen, NurEinObjektIstEinTermin) {
  for (const char* text : {"null", "[]", R"("t1")", "3"}) EXPECT_FALSE(Termin::aus_json(json::lies(text))) << text;
}

TEST(TermineLesen, ListeUndStatus) {
  // Leaves out the title, so the events read back have an empty one, as neun_bis_halb_zehn gives
  // by default.
  const auto termin = [](const char* id, const char* ende) {
    return json::Wert{{"id", id}, {"start", "2025-03-07T09:00:00Z"}, {"end", ende}};
  };
  const Termin a = neun_bis_halb_zehn("a");
  const Termin c = neun_bis_halb_zehn("c");
  struct Fall {
    const char* was;
    json::Wert koerper;
    Termine erwartet;
  } faelle[] = {
      {"a broken end drops only that event, the order stays",
       {{"termine", {termin("a", "2025-03-07T09:30:00Z"), termin("b", "halb zehn"), 5,
                     termin("c", "2025-03-07T09:30:00Z")}}},
       {"ok", {a, c}}},
      {"the service's state text", {{"status", "nicht_verbunden"}, {"termine", json::Wert::array()}},
       {"nicht_verbunden", {}}},
      {"a state that is no text", {{"status", 0}}, {"ok", {}}},
      {"termine as an object", {{"termine", {{"a", termin("a", "2025-03-07T09:30:00Z")}}}}, {"ok", {}}},
      {"no object at all", json::Wert::array({termin("a", "2025-03-07T09:30:00Z")}), {"ok", {}}},
      {"not JSON", nullptr, {"ok", {}}},
  };
  // Bad elements are left out one by one: of the four in the first case, "b" and the number 5 go,
  // "a" and "c" stay in order. The state is taken over as text and is "ok" when it is missing or
  // no text, even if the whole value is null or an array.
  for (const auto& f : faelle) EXPECT_EQ(Termine::aus_json(f.koerper), f.erwartet) << f.was;
}

class Kalender : public ::testing::Test {
 protected:
  Schnittstelle klient(std::optional<std::string> token = "tok") const {
    // The base address ends in a slash here, yet the request address checked below has only one
    // before "api".
    return Schnittstelle::neu("https://dienst.test/", std::move(token), netz);
  }
  std::shared_ptr<test::NetzAttrappe> netz = std::make_shared<test::NetzAttrappe>();
};

TEST_F(Kalender, HeuteMitToken) {
  netz->antworte_auf("GET", PFAD, 200,
                     R"({"status": "ok", "termine": [{"id": "t1", "start": "2025-03-07T09:00:00Z",
                         "end": "2025-03-07T09:30:00Z", "title": "Planung"}]})");
  const auto r = termine_holen(klient());
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (Termine{"ok", {neun_bis_halb_zehn("t1", "Planung")}}));
  const auto anfragen = netz->anfragen();
  ASSERT_EQ(anfragen.size(), 1u);
  EXPECT_EQ(anfragen[0].methode, "GET");
  EXPECT_EQ(anfragen[0].adresse, "https://dienst.test/api/v1/termine?tage=1");
  // A GET without a body carries no content type, so Authorization is the only header.
  EXPECT_EQ(anfragen[0].kopf, (netz::Kopfzeilen{{"Authorization", "Bearer tok"}}));
  EXPECT_TRUE(anfragen[0].koerper.empty());
}

TEST_F(Kalender, Fehlschlaege) {
  struct Fall {
    const char* was;
    // Run on the fixture's mock right before the call, so that each case gets its own reply.
    std::function<void(test::NetzAttrappe&)> skript;
    Fehler erwartet;
  } faelle[] = {
      {"another status", [](auto& n) { n.antworte_auf("GET", PFAD, 503, R"({"fehler": "Kalender schläft"})"); },
       Fehler::http(503, "Kalender schläft")},
      {"200 is the only success", [](auto& n) { n.antworte_auf("GET", PFAD, 204); }, Fehler::http(204, "")},
      {"token refused", [](auto& n) { n.antworte_auf("GET", PFAD, 401); }, Fehler::nicht_angemeldet()},
      {"transport", [](auto& n) { n.scheitere_auf("GET", PFAD, "Senden: weg"); }, Fehler::netz("Senden: weg")},
  };
  for (const auto& f : faelle) {
    f.skript(*netz);
    const auto r = termine_holen(klient());
    // Must hold before error() is read, as there is an error only after a failed call. A 204
    // belongs here too: its empty body gives an empty message.
    ASSERT_FALSE(r) << f.was;
    EXPECT_EQ(r.error(), f.erwartet) << f.was;
  }
}

TEST_F(Kalender, OhneTokenGehtNichtsHinaus) {
  const auto r = termine_holen(klient(std::nullopt));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), Fehler::nicht_angemeldet());
  // The call gives up before it reaches the transport.
  EXPECT_TRUE(netz->anfragen().empty());
}

}  // namespace
}  // namespace kern::schnittstelle
