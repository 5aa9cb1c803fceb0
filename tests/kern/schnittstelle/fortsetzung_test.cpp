/*
 * Pins down how a reply to a resume request is read and what the request itself looks like. The
 * first test hands JSON text straight to Fortsetzung::aus_json, while the fixture tests go through
 * fortsetzen() with a client whose transport is a mock. That mock is shared between test and
 * client: a reply has to be scripted before the call, and the recorded requests are read after it.
 */
#include "kern/schnittstelle/fortsetzung.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <functional>
#include <memory>

#include "tests/gemeinsam/netz_attrappe.hpp"

namespace kern::schnittstelle {
namespace {

using Zaehler = std::map<std::string, std::uint32_t>;
using ablage::Luecke;

TEST(FortsetzungLesen, Faelle) {
  struct Fall {
    const char* was;
    const char* koerper;
    Fortsetzung erwartet;
  } faelle[] = {
      {"complete",
       R"({"naechstesStueck": {"system": 12, "mic": 11}, "durationMs": 360000,
           "luecken": [{"spur": "mic", "beiMs": 5, "dauerMs": 6, "grund": "Gerät"}]})",
       {{{"mic", 11}, {"system", 12}}, {{"mic", 5, 6, "Gerät"}}, 360'000}},
      {"counts: only non-negative integers",
       R"({"naechstesStueck": {"system": -1, "mic": "3", "a": 1.5, "b": 2.0, "c": null, "d": 0, "e": -0}})",
       {{{"d", 0}, {"e", 0}}, {}, 0}},
      // Its low bits would restart the track at a number it has used: left out, and only that track.
      {"counts: nothing beyond 32 bits",
       R"({"naechstesStueck": {"system": 4294967296, "mic": 4294967295, "a": 4294967297, "b": 18446744073709551615,
           "c": 12}})",
       {{{"c", 12}, {"mic", 4'294'967'295u}}, {}, 0}},
      {"counts that are no object", R"({"naechstesStueck": [12, 12]})", {}},
      {"every gap element becomes a gap", R"({"luecken": [1, {}, {"spur": "system", "dauerMs": -4}]})",
       {{}, {Luecke{}, Luecke{}, Luecke{"system", 0, 0, ""}}, 0}},
      {"gaps that are no array", R"({"luecken": {"spur": "mic"}})", {}},
      {"a negative duration", R"({"durationMs": -5})", {}},
      {"a fraction is cut", R"({"durationMs": 12.9})", {{}, {}, 12}},
      {"an exponent is cut", R"({"durationMs": 3.6e5})", {{}, {}, 360'000}},
      {"beyond 64 bits", R"({"durationMs": 1e30})", {{}, {}, std::numeric_limits<std::uint64_t>::max()}},
      {"a duration as text", R"({"durationMs": "360000"})", {}},
      {"no object", "[1, 2]", {}},
      {"not JSON", "<html>", {}},
  };
  // Malformed input yields defaults here, not an error. Counts and duration differ in strictness:
  // a count of 2.0 is left out, while a duration of 12.9 becomes 12, -5 becomes 0 and 1e30 stops
  // at the 64-bit maximum. For counts, 4294967295 is the last one kept; 4294967297 cut to 32 bits
  // would come out as 1.
  for (const auto& f : faelle) EXPECT_EQ(Fortsetzung::aus_json(json::lies(f.koerper)), f.erwartet) << f.was;
}

class Fortsetzen : public ::testing::Test {
 protected:
  // Passing std::nullopt gives a client that is not signed in.
  Schnittstelle klient(std::optional<std::string> token = "tok") const {
    return Schnittstelle::neu("https://dienst.test", std::move(token), netz);
  }
  // GoogleTest builds a new fixture for each test, so no recorded request carries over from one
  // test to the next.
  std::shared_ptr<test::NetzAttrappe> netz = std::make_shared<test::NetzAttrappe>();
};

TEST_F(Fortsetzen, LeeresObjektMitTokenAnDieKodierteId) {
  // The slash in the id "s/1" must arrive as %2F, otherwise it would split the id into two path
  // segments.
  netz->antworte_auf("POST", "api/v1/aufnahmen/s%2F1/fortsetzen", 200,
                     R"({"naechstesStueck": {"system": 12, "mic": 12}, "durationMs": 360000, "luecken": []})");
  const auto r = fortsetzen(klient(), "s/1");
  ASSERT_TRUE(r);
  // The inner parentheses are needed because the preprocessor would split the macro argument at
  // the commas between the braces.
  EXPECT_EQ(*r, (Fortsetzung{{{"mic", 12}, {"system", 12}}, {}, 360'000}));
  const auto a = netz->anfragen();
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].methode, "POST");
  EXPECT_EQ(a[0].adresse, "https://dienst.test/api/v1/aufnahmen/s%2F1/fortsetzen");
  // The request carries an empty JSON object, not an empty body, to go with its JSON content type.
  EXPECT_EQ(a[0].koerper, "{}");
  EXPECT_EQ(a[0].kopf, (netz::Kopfzeilen{{"Content-Type", "application/json"}, {"Authorization", "Bearer tok"}}));
}

TEST_F(Fortsetzen, AntwortOhneObjektGibtDieVorgaben) {
  // The status alone decides success: a 200 whose body is not JSON still gives a value, with every
  // field at its default.
  netz->antworte_auf("POST", "api/v1/aufnahmen/s/fortsetzen", 200, "ok");
  EXPECT_EQ(fortsetzen(klient(), "s"), Fortsetzung{});
}

TEST_F(Fortsetzen, Fehlschlaege) {
  constexpr const char* PFAD = "api/v1/aufnahmen/s/fortsetzen";
  struct Fall {
    const char* was;
    std::function<void(test::NetzAttrappe&)> skript;
    Fehler erwartet;
  } faelle[] = {
      {"409", [&](auto& n) { n.antworte_auf("POST", PFAD, 409, R"({"fehler": "nicht fertig"})"); },
       Fehler::http(409, "nicht fertig")},
      {"404", [&](auto& n) { n.antworte_auf("POST", PFAD, 404, "Not Found"); }, Fehler::http(404, "Not Found")},
      {"201 is no success", [&](auto& n) { n.antworte_auf("POST", PFAD, 201, "{}"); }, Fehler::http(201, "{}")},
      {"token refused", [&](auto& n) { n.antworte_auf("POST", PFAD, 401); }, Fehler::nicht_angemeldet()},
      {"transport", [&](auto& n) { n.scheitere_auf("POST", PFAD, "Senden: weg"); }, Fehler::netz("Senden: weg")},
  };
  for (const auto& f : faelle) {
    // The cases share one mock and one path, so each reply is scripted right before the call that
    // is to receive it.
    f.skript(*netz);
    const auto r = fortsetzen(klient(), "s");
    ASSERT_FALSE(r) << f.was;
    EXPECT_EQ(r.error(), f.erwartet) << f.was;
  }
}

TEST_F(Fortsetzen, OhneTokenGehtNichtsHinaus) {
  EXPECT_EQ(fortsetzen(klient(std::nullopt), "s").error(), Fehler::nicht_angemeldet());
  // The missing token is noticed before the transport is reached, so the mock has recorded
  // nothing.
  EXPECT_TRUE(netz->anfragen().empty());
}

}  // namespace
}  // namespace kern::schnittstelle
