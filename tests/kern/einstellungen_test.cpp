/*
 * Checks how settings are read from JSON, how a server address is cleaned and how both reach the
 * disk and come back. The table tests need no file: a JSON text passes through json::lies and
 * Einstellungen::aus_json and is compared with a default object that only the row's lambda has
 * changed. The fixture tests use real files in a temporary folder. There laden takes the folder
 * and keeps the file's path in `datei`, which sichern needs as its target, so a test that saves
 * loads first or sets that path itself.
 */
#include "kern/einstellungen.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "tests/gemeinsam/datei.hpp"
#include "tests/gemeinsam/temp_ordner.hpp"

namespace kern::einstellungen {

// GoogleTest finds this by argument-dependent lookup, so it must stay outside the unnamed
// namespace below, where that lookup would miss it. A failed comparison then shows both objects as
// indented JSON.
void PrintTo(const Einstellungen& e, std::ostream* os) { *os << json::schoen(e.als_json()); }

namespace {

// An empty lambda means that the text changes nothing and the defaults stand. A bad value costs
// only its own key, but a position counts as a whole: with x = 10.5 the valid y = 20 is dropped
// too. Coordinates must be written as integers, so 1e2 and 10.0 fail. 4294967301 is 2^32 + 5 and
// leaves 5 in the low 32 bits; 9223372036854775807 has all of them set and gives -1. Accepted
// strings keep their outer spaces.
TEST(Einstellungen, TypregelnJeSchluessel) {
  struct Fall {
    const char* datei;
    std::function<void(Einstellungen&)> erwartet;
  } faelle[] = {
      {R"({})", [](Einstellungen&) {}},
      {R"([true])", [](Einstellungen&) {}},
      {R"("leiste")", [](Einstellungen&) {}},
      {R"({"leiste": false, "terminFragen": false})", [](Einstellungen& e) { e.leiste = e.termin_fragen = false; }},
      {R"({"leiste": "no", "terminFragen": 0})", [](Einstellungen&) {}},
      {R"({"leiste": null, "terminFragen": "false"})", [](Einstellungen&) {}},
      {R"({"sprache": "de"})", [](Einstellungen& e) { e.sprache = "de"; }},
      {R"({"sprache": "en"})", [](Einstellungen& e) { e.sprache = "en"; }},
      {R"({"sprache": "EN"})", [](Einstellungen&) {}},
      {R"({"sprache": " de"})", [](Einstellungen&) {}},
      {R"({"sprache": "fr"})", [](Einstellungen&) {}},
      {R"({"sprache": 1})", [](Einstellungen&) {}},
      {R"({"leisteOrt": {"x": -30, "y": 20}})", [](Einstellungen& e) { e.leiste_ort = LeisteOrt{-30, 20}; }},
      {R"({"leisteOrt": {"x": 10.5, "y": 20}})", [](Einstellungen&) {}},
      {R"({"leisteOrt": {"x": 1e2, "y": 20}})", [](Einstellungen&) {}},
      {R"({"leisteOrt": {"x": 10.0, "y": 20}})", [](Einstellungen&) {}},
      {R"({"leisteOrt": {"x": "10", "y": 20}})", [](Einstellungen&) {}},
      {R"({"leisteOrt": {"x": 10}})", [](Einstellungen&) {}},
      {R"({"leisteOrt": [10, 20]})", [](Einstellungen&) {}},
      {R"({"leisteOrt": null})", [](Einstellungen&) {}},
      // Within 64 bits the low 32 count; beyond them the value is not an integer of the file.
      {R"({"leisteOrt": {"x": 4294967301, "y": 9223372036854775807}})",
       [](Einstellungen& e) { e.leiste_ort = LeisteOrt{5, -1}; }},
      {R"({"leisteOrt": {"x": -9223372036854775808, "y": -2147483648}})",
       [](Einstellungen& e) { e.leiste_ort = LeisteOrt{0, -2147483647 - 1}; }},
      {R"({"leisteOrt": {"x": 9223372036854775808, "y": 0}})", [](Einstellungen&) {}},
      {R"({"leisteOrt": {"x": 18446744073709551616, "y": 0}})", [](Einstellungen&) {}},
      // A number beyond the double range costs its key, not the file.
      {R"({"leisteOrt": {"x": 1e400, "y": 1}, "leiste": false, "sprache": "en"})",
       [](Einstellungen& e) { e.leiste = false, e.sprache = "en"; }},
      {R"({"server": "   "})", [](Einstellungen&) {}},
      {"{\"server\": \"\\u00a0\\t\"}", [](Einstellungen&) {}},
      {R"({"server": ""})", [](Einstellungen&) {}},
      {R"({"server": 8080})", [](Einstellungen&) {}},
      {R"({"server": "https://h.example "})", [](Einstellungen& e) { e.server = "https://h.example "; }},
      {R"({"mikrofon": ""})", [](Einstellungen&) {}},
      {R"({"mikrofon": false})", [](Einstellungen&) {}},
      {R"({"mikrofon": " standard"})", [](Einstellungen& e) { e.mikrofon = " standard"; }},
      {R"({"mikrofon": "{0.0.1.00000000}.{a1}"})", [](Einstellungen& e) { e.mikrofon = "{0.0.1.00000000}.{a1}"; }},
      {R"({"fremd": 1, "leiste": false})", [](Einstellungen& e) { e.leiste = false; }},
  };
  for (const auto& f : faelle) {
    Einstellungen erwartet;
    // Starting from the defaults makes the comparison cover the other fields too, so a key that
    // disturbs its neighbour fails here.
    f.erwartet(erwartet);
    EXPECT_EQ(Einstellungen::aus_json(json::lies(f.datei)), erwartet) << f.datei;
  }
}

TEST(Einstellungen, ServerBereinigen) {
  struct Fall {
    std::string eingabe, erwartet;
  } faelle[] = {
      {" host:8080/// ", "https://host:8080"},
      {"http://host", "http://host"},
      {"https://host/pfad/", "https://host/pfad"},
      {"HTTPS://host", "https://HTTPS://host"},
      {"ftp://host", "https://ftp://host"},
      {"\t127.0.0.1:8000/\r\n", "https://127.0.0.1:8000"},
      {"\xc2\xa0http://127.0.0.1:8000\xc2\xa0", "http://127.0.0.1:8000"},
      {"", "https://"},
      {" / ", "https://"},
  };
  for (const auto& f : faelle) EXPECT_EQ(server_bereinigen(f.eingabe), f.erwartet) << '"' << f.eingabe << '"';
}

// GoogleTest builds a new fixture for each test, so no test sees files that another one left in
// its folder.
class EinstellungenDatei : public ::testing::Test {
 protected:
  std::filesystem::path datei() const { return ordner.pfad() / "einstellungen.json"; }
  // The extension is replaced, not appended; the save test also checks that no
  // einstellungen.json.tmp appears.
  std::filesystem::path tmp() const { return ordner.pfad() / "einstellungen.tmp"; }
  test::TempOrdner ordner;
};

TEST_F(EinstellungenDatei, OhneDateiDieVorgaben) {
  const Einstellungen e = Einstellungen::laden(ordner.pfad());
  // The path is set even when no file exists, so a later sichern knows where to create it.
  EXPECT_EQ(e.datei, datei());
  EXPECT_EQ(e.server, STANDARD_SERVER);
  EXPECT_TRUE(e.leiste);
  // Tests that the optional is empty; a stored position of 0, 0 would fail here.
  EXPECT_FALSE(e.leiste_ort);
  EXPECT_EQ(e.mikrofon, "kommunikation");
  EXPECT_TRUE(e.termin_fragen);
  EXPECT_EQ(e.sprache, "system");
  EXPECT_FALSE(std::filesystem::exists(datei())) << "reading writes nothing";
}

TEST_F(EinstellungenDatei, BeschaedigteDateiGibtVorgabenUndBleibtLiegen) {
  // Damage is all or nothing: the readable "leiste": false in the cut-off text is not taken over
  // either. The last entry needs its explicit length, 17 characters and two zeros, because a
  // string_view built from a plain literal ends at the first zero.
  for (std::string_view inhalt : {std::string_view("{\"leiste\": false, \"sprache\": \"en\""), std::string_view("\xff\xfe{}"),
                                  std::string_view(""),
                                  // zeros after the text, as a crash during a write can leave them
                                  std::string_view("{\"leiste\": false}\0\0", 19)}) {
    test::schreiben(datei(), inhalt);
    Einstellungen erwartet;
    erwartet.datei = datei();
    EXPECT_EQ(Einstellungen::laden(ordner.pfad()), erwartet);
    // Loading neither repairs nor replaces the damaged file, so its content can still be rescued
    // by hand.
    EXPECT_EQ(test::lesen(datei()), inhalt);
    EXPECT_FALSE(std::filesystem::exists(tmp()));
  }
}

TEST_F(EinstellungenDatei, MitNotepadsByteOrderMarkGilt) {
  test::schreiben(datei(), "\xef\xbb\xbf{\r\n  \"leiste\": false\r\n}\r\n");
  // The default is true, so false proves that the text behind the mark was really read.
  EXPECT_FALSE(Einstellungen::laden(ordner.pfad()).leiste);
}

TEST_F(EinstellungenDatei, OrdnerStattDateiGibtVorgaben) {
  // The path exists but cannot be read as a file, so an existence check alone would not be enough
  // for laden.
  std::filesystem::create_directory(datei());
  Einstellungen erwartet;
  erwartet.datei = datei();
  EXPECT_EQ(Einstellungen::laden(ordner.pfad()), erwartet);
}

TEST_F(EinstellungenDatei, SichernSchreibtDasFormatUndLaedtGleich) {
  Einstellungen e = Einstellungen::laden(ordner.pfad());
  // The trailing space must survive saving and loading: neither step passes the address through
  // server_bereinigen.
  e.server = "http://127.0.0.1:8000 ";
  e.leiste = false;
  e.leiste_ort = LeisteOrt{-1920, 2147483647};
  e.mikrofon = "{0.0.1.00000000}.{Mikrofon Jürgen}";
  e.termin_fragen = false;
  e.sprache = "en";
  e.sichern();
  // The whole text is compared, which fixes the sorted keys, the indent of two and the missing
  // newline at the end.
  EXPECT_EQ(test::lesen(datei()),
            "{\n"
            "  \"leiste\": false,\n"
            "  \"leisteOrt\": {\n"
            "    \"x\": -1920,\n"
            "    \"y\": 2147483647\n"
            "  },\n"
            "  \"mikrofon\": \"{0.0.1.00000000}.{Mikrofon Jürgen}\",\n"
            "  \"server\": \"http://127.0.0.1:8000 \",\n"
            "  \"sprache\": \"en\",\n"
            "  \"terminFragen\": false\n"
            "}");
  EXPECT_EQ(Einstellungen::laden(ordner.pfad()), e);

  // A missing position is written as null instead of being left out, and null reads back as no
  // position.
  e.leiste_ort.reset();
  e.sichern();
  EXPECT_NE(test::lesen(datei()).find("\"leisteOrt\": null,\n"), std::string::npos) << test::lesen(datei());
  EXPECT_EQ(Einstellungen::laden(ordner.pfad()), e);
  EXPECT_FALSE(std::filesystem::exists(tmp()));
  EXPECT_FALSE(std::filesystem::exists(ordner.pfad() / "einstellungen.json.tmp"));
}

TEST_F(EinstellungenDatei, Reste) {
  // A temporary file left by an interrupted save is simply overwritten.
  test::schreiben(tmp(), "alter Rest");
  Einstellungen e = Einstellungen::laden(ordner.pfad());
  e.sprache = "de";
  e.sichern();
  EXPECT_EQ(Einstellungen::laden(ordner.pfad()).sprache, "de");
  // The leftover is gone as well, since the save used the same name and then cleared it.
  EXPECT_FALSE(std::filesystem::exists(tmp()));
}

// Three saves that cannot succeed: a blocked temporary name, an empty path and a missing folder.
// None may throw, as an exception would fail the test.
TEST_F(EinstellungenDatei, FehlgeschlagenesSichernLaesstDieDateiStehen) {
  Einstellungen e = Einstellungen::laden(ordner.pfad());
  e.leiste = false;
  e.sichern();
  const std::string vorher = test::lesen(datei());
  // The temporary name is taken, so the write fails before the old file is touched.
  std::filesystem::create_directory(tmp());
  // Differs from the saved value, so a write that got through would show in the comparison.
  e.leiste = true;
  e.sichern();
  EXPECT_EQ(test::lesen(datei()), vorher);

  Einstellungen ohne_datei;  // not loaded: nowhere to write
  const auto vorher_ort = std::filesystem::current_path();
  // An empty path with its extension replaced would give the relative name ".tmp", which lands in
  // the working directory. Moving that into the temporary folder lets the check below find such a
  // file.
  std::filesystem::current_path(ordner.pfad());
  ohne_datei.sichern();
  // The working directory belongs to the whole process, so it is restored before anything else
  // runs.
  std::filesystem::current_path(vorher_ort);
  EXPECT_FALSE(std::filesystem::exists(ordner.pfad() / ".tmp"));

  Einstellungen ohne_ordner;
  ohne_ordner.datei = ordner.pfad() / "fehlt" / "einstellungen.json";
  ohne_ordner.sichern();
  // Saving does not create missing parent folders.
  EXPECT_FALSE(std::filesystem::exists(ordner.pfad() / "fehlt"));
}

}  // namespace
}  // namespace kern::einstellungen
