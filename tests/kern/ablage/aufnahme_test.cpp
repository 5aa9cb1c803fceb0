/*
 * Round trips and hand-written JSON pin how a recording record becomes file text and comes back.
 * The writing side is compared with exact strings, so key order, indentation and the form of
 * absent values are fixed. The reading side is tolerant: without a text id there is no record at
 * all, while a wrong type elsewhere costs just its own key and leaves the default. Numbers outside
 * the target range are clamped or reduced instead of rejecting the file. The last test covers the
 * chunk ids that the record's maps and lists refer to as text.
 */
#include "kern/ablage/aufnahme.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace kern::ablage {
namespace {

// Each field written to the file gets a value other than its default. A key forgotten in writing
// or reading therefore falls back to the default and breaks the equality in the round trip.
// Umlauts, quotes, an ampersand and a line break make the text escaping part of the same check.
Aufnahme volle_aufnahme() {
  Aufnahme a;
  a.id = "195a1b2c3d4-0123456789abcdef";
  a.server_id = "srv-1";
  a.titel = "Übergabe Müller & Söhne \"Q3\"";
  a.beginn_ms = 1'741'338'900'123;
  a.beginn = "2025-03-07T09:15:00.123Z";
  a.spuren = {"system", "mic"};
  a.stuecke = {{"system", 3}, {"mic", 2}};
  a.hashes = {{"mic/0", std::string(64, 'a')}, {"system/2", std::string(64, 'b')}};
  a.bestaetigt = {"mic/0", "system/0"};
  a.luecken = {{"mic", 1500, 250, "Aussetzer"}, {"system", 0, 30'000, "Gerät weg (x)"}};
  a.dauer_ms = 91'000;
  a.lokal_fertig = true;
  a.fertig_gemeldet = true;
  a.server_status = "ready";
  a.fehler = "Server vermisst mic/1";
  a.angehalten = true;
  a.geloescht = true;
  a.konto = "konto-7";
  a.stueck_offset = {{"system", 1}, {"mic", 1}};
  a.dauer_offset_ms = 30'000;
  a.termin = "termin-9";
  a.notizen = {{"n1", 12'000, "Budget"}, {"n2", 0, "zeile\nzwei"}};
  a.notizen_gesendet = 1;
  return a;
}

TEST(Aufnahme, HinUndZurueck) {
  // The nearly empty record covers the opposite case: absent optionals must come back absent, not
  // as empty strings or zeros.
  Aufnahme leer;
  leer.id = "x";
  for (const Aufnahme& a : {volle_aufnahme(), leer}) {
    const auto gelesen = Aufnahme::aus_json(json::lies(a.als_datei()));
    ASSERT_TRUE(gelesen) << a.id;
    EXPECT_EQ(*gelesen, a) << a.als_datei();
  }
}

TEST(Aufnahme, DateiHatAlleSchluesselSortiertUndNullFuerFehlendes) {
  Aufnahme a;
  a.id = "x";
  const std::string datei = a.als_datei();
  // Comparing the whole string also fixes the two-space indentation and the lack of a final
  // newline. Empty optionals appear as null, empty lists as [] and empty maps as {}, so the set of
  // keys is the same for each record.
  EXPECT_EQ(datei,
            "{\n"
            "  \"angehalten\": false,\n"
            "  \"beginn\": \"\",\n"
            "  \"beginnMs\": 0,\n"
            "  \"bestaetigt\": [],\n"
            "  \"dauerMs\": null,\n"
            "  \"dauerOffsetMs\": 0,\n"
            "  \"fehler\": null,\n"
            "  \"fertigGemeldet\": false,\n"
            "  \"geloescht\": false,\n"
            "  \"hashes\": {},\n"
            "  \"id\": \"x\",\n"
            "  \"konto\": null,\n"
            "  \"lokalFertig\": false,\n"
            "  \"luecken\": [],\n"
            "  \"notizen\": [],\n"
            "  \"notizenGesendet\": 0,\n"
            "  \"serverId\": null,\n"
            "  \"serverStatus\": null,\n"
            "  \"spuren\": [],\n"
            "  \"stueckOffset\": {},\n"
            "  \"stuecke\": {},\n"
            "  \"termin\": null,\n"
            "  \"titel\": \"\"\n"
            "}");
}

TEST(Aufnahme, LueckeUndNotizInDerDatei) {
  Aufnahme a;
  a.id = "x";
  a.luecken = {{"mic", 1, 2, "ä"}};
  a.notizen = {{"n", 3, "t"}};
  const std::string datei = a.als_datei();
  // The expected text starts at the outer key and ends behind the closing bracket, which proves
  // that the list holds this one object. The umlaut must stand as raw UTF-8, not as an escape
  // sequence.
  EXPECT_NE(datei.find("  \"luecken\": [\n    {\n      \"beiMs\": 1,\n      \"dauerMs\": 2,\n      \"grund\": \"ä\",\n"
                       "      \"spur\": \"mic\"\n    }\n  ],"),
            std::string::npos)
      << datei;
  EXPECT_NE(datei.find("    {\n      \"beiMs\": 3,\n      \"id\": \"n\",\n      \"text\": \"t\"\n    }"),
            std::string::npos)
      << datei;
}

TEST(Aufnahme, OhneTextIdKeineAufnahme) {
  // Covers a missing id, an id of the wrong type, a top level that is no object, and a key that
  // differs just in case.
  for (const char* text : {"{}", R"({"id":5})", R"({"id":null})", "[]", "null", R"({"Id":"x"})"}) {
    EXPECT_FALSE(Aufnahme::aus_json(json::lies(text))) << text;
  }
}

TEST(Aufnahme, FalscheTypenKostenNurIhrenSchluessel) {
  // One document mixes good and bad values, so the assertions show that a bad neighbour does not
  // spoil a good key, and that a bad list or map element does not discard the whole container
  // where elements are filtered.
  const auto a = Aufnahme::aus_json(json::lies(R"({
    "id": "x", "serverId": 7, "titel": ["t"], "beginnMs": -5, "beginn": 1, "spuren": ["system", 2, "mic"],
    "stuecke": {"mic": 3, "system": "4", "neg": -1, "bruch": 2.5, "gross": 4294967298},
    "hashes": {"mic/0": "h", "mic/1": 1},
    "bestaetigt": "mic/0", "luecken": [1, {}], "dauerMs": 12.9, "lokalFertig": "true",
    "fertigGemeldet": 1, "serverStatus": "ready", "fehler": false, "angehalten": true,
    "konto": {}, "stueckOffset": [], "dauerOffsetMs": 1e30, "termin": "t",
    "notizen": [{"id": "a", "text": "eins"}, {"id": "b"}, {"text": "c"}, {"id": "d", "beiMs": -3, "text": "vier"}],
    "notizenGesendet": true, "unbekannt": 1
  })"));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->server_id, std::nullopt);
  EXPECT_EQ(a->titel, "");
  EXPECT_EQ(a->beginn_ms, 0u);
  EXPECT_EQ(a->beginn, "");
  EXPECT_EQ(a->spuren, (std::vector<std::string>{"system", "mic"}));
  // Negative, fractional and text counts are dropped. A whole number too big for 32 bits keeps its
  // low 32 bits: 4294967298 is 2^32 + 2 and is read as 2.
  EXPECT_EQ(a->stuecke, (std::map<std::string, std::uint32_t>{{"mic", 3}, {"gross", 2}}));
  EXPECT_EQ(a->hashes, (std::map<std::string, std::string>{{"mic/0", "h"}}));
  EXPECT_TRUE(a->bestaetigt.empty());
  // Gaps are not filtered like the other lists: the number 1 and the empty object each still yield
  // an entry with default fields, so the count stays 2.
  ASSERT_EQ(a->luecken.size(), 2u);
  EXPECT_EQ(a->luecken[0], Luecke{});
  EXPECT_EQ(a->luecken[1], Luecke{});
  // Durations take the number rule, not the count rule: 12.9 is cut to 12, and 1e30 further down
  // is clamped to the 64-bit maximum.
  EXPECT_EQ(a->dauer_ms, 12u);
  EXPECT_FALSE(a->lokal_fertig);
  EXPECT_FALSE(a->fertig_gemeldet);
  EXPECT_EQ(a->server_status, "ready");
  EXPECT_EQ(a->fehler, std::nullopt);
  EXPECT_TRUE(a->angehalten);
  EXPECT_EQ(a->konto, std::nullopt);
  EXPECT_TRUE(a->stueck_offset.empty());
  EXPECT_EQ(a->dauer_offset_ms, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(a->termin, "t");
  // A note needs both a text id and a text, so "b" and the one without an id vanish. A missing or
  // negative time becomes 0 and keeps the note.
  ASSERT_EQ(a->notizen.size(), 2u);
  EXPECT_EQ(a->notizen[0], (Notiz{"a", 0, "eins"}));
  EXPECT_EQ(a->notizen[1], (Notiz{"d", 0, "vier"}));
  EXPECT_EQ(a->notizen_gesendet, 0u);
}

TEST(Aufnahme, DauerMsNullOderFremdIstAbwesend) {
  struct Fall {
    const char* wert;
    std::optional<std::uint64_t> dauer;
  } faelle[] = {
      {"null", std::nullopt}, {"\"5\"", std::nullopt}, {"0", 0}, {"-4", 0}, {"7e2", 700},
      // beyond the double range: still a number, clamped like any other
      {"1e400", std::numeric_limits<std::uint64_t>::max()}, {"-1e400", 0},
  };
  for (const auto& f : faelle) {
    // The value is pasted in as raw text because 1e400 could not be passed as a double without
    // already being infinite.
    const auto a = Aufnahme::aus_json(json::lies(std::string(R"({"id":"x","dauerMs":)") + f.wert + "}"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->dauer_ms, f.dauer) << f.wert;
  }
}

TEST(Aufnahme, SchluesselreihenfolgeDerDateiEgal) {
  const auto a = Aufnahme::aus_json(json::lies(R"({"titel":"t","id":"x","beginnMs":5})"));
  const auto b = Aufnahme::aus_json(json::lies(R"({"beginnMs":5,"titel":"t","id":"x"})"));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
}

TEST(StueckId, OrdnungTextUndDateiname) {
  std::vector<StueckId> liste = {{1, "system"}, {0, "system"}, {1, "mic"}, {0, "mic"}, {10, "mic"}};
  std::sort(liste.begin(), liste.end());
  // The number decides first and the track name breaks ties, so the tracks interleave. Numbers
  // compare as numbers: 10 comes after 1, whatever the text form would give.
  EXPECT_EQ(liste, (std::vector<StueckId>{{0, "mic"}, {0, "system"}, {1, "mic"}, {1, "system"}, {10, "mic"}}));

  struct Fall {
    StueckId id;
    const char* text;
    const char* datei;
  } faelle[] = {
      {{12, "system"}, "system/12", "system-00012.enc"},
      {{0, "mic"}, "mic/0", "mic-00000.enc"},
      {{99999, "mic"}, "mic/99999", "mic-99999.enc"},
      {{100000, "mic"}, "mic/100000", "mic-100000.enc"},
  };
  // The file name pads the number to at least five digits and never cuts it: 12 becomes 00012,
  // while 100000 keeps its six digits.
  for (const auto& f : faelle) {
    EXPECT_EQ(f.id.text(), f.text);
    EXPECT_EQ(f.id.dateiname(), f.datei);
  }
}

}  // namespace
}  // namespace kern::ablage
