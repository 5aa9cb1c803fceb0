/*
 * Checks how accounts get their id and display text, and how the account list is read, changed and
 * saved as konten.json. The plain tests feed konto_id, aus_ich and anzeige from tables. The
 * KontenTest fixture adds a temporary folder, a fake token store and a fake network, and takes the
 * list either through lesen, which goes from file to memory, or through laden, which also looks at
 * tokens and recordings. Several tests write the file by hand in compact form, because a save
 * indents it and so shows in the bytes.
 */
#include "kern/konten/konten.hpp"

#include <gtest/gtest.h>

#include "tests/gemeinsam/attrappen.hpp"
#include "tests/gemeinsam/datei.hpp"
#include "tests/gemeinsam/netz_attrappe.hpp"
#include "tests/gemeinsam/protokoll_mitschnitt.hpp"
#include "tests/gemeinsam/temp_ordner.hpp"
#include "tests/gemeinsam/tokenablage_attrappe.hpp"

namespace kern::konten {
namespace {

using schnittstelle::Ich;

ablage::Aufnahme aufnahme(std::string id, std::optional<std::string> konto = std::nullopt) {
  ablage::Aufnahme a;
  a.id = std::move(id);
  a.konto = std::move(konto);
  return a;
}

TEST(KontoId, AusServerUndNutzer) {
  // The literal "\xFE" "b" in the table is split on purpose: written together, b would be read as
  // another hex digit of the escape.
  struct Fall {
    const char* server;
    const char* nutzer;
    const char* id;
  } faelle[] = {
      {"https://10.0.0.5", "u-1", "10.0.0.5_u-1"},
      {"https://10.0.0.5:8443", "42", "10.0.0.5_8443_42"},
      // colon, slash, the umlaut and the blank: one "_" each
      {"http://10.0.0.5:8080/x", "\xC3\xA4 b", "10.0.0.5_8080_x___b"},
      {"https://https://10.0.0.5", "42", "10.0.0.5_42"},
      {"https://http://http://h", "42", "h_42"},
      // "https://" goes first, so one behind "http://" stays
      {"http://https://h", "42", "https___h_42"},
      {"HTTPS://h", "42", "HTTPS___h_42"},
      {"h", "", "h_ohne-id"},
      {"h", "\xF0\x9F\x98\x80!", "h___"},
      {"h", "a\xFF\xFE" "b", "h_a__b"},
      {"", "x.y_z-1", "_x.y_z-1"},
  };
  for (const Fall& f : faelle) EXPECT_EQ(konto_id(f.server, f.nutzer), f.id) << f.server << " " << f.nutzer;
}

TEST(Konto, AusIch) {
  const Ich ich{"42", "Erika", "erika@example.org", "ACME", std::pair<std::string, std::string>{"de", "en"}};
  EXPECT_EQ(Konto::aus_ich("https://h/", ich),
            (Konto{"h__42", "https://h/", "42", "Erika", "erika@example.org", "ACME"}));
  EXPECT_EQ(Konto::aus_ich("https://h", Ich{"", std::nullopt, std::nullopt, std::nullopt, std::nullopt}),
            (Konto{"h_ohne-id", "https://h", "", "", "", std::nullopt}));
  EXPECT_EQ(Konto::aus_ich("https://h", std::nullopt), (Konto{"h_ohne-id", "https://h", "", "", "", std::nullopt}));
}

// The label takes the name, else the email, else the id, and adds firma after a comma. An empty
// firma counts as missing, so the fourth row has no trailing comma.
TEST(Konto, Anzeige) {
  struct Fall {
    const char *name, *email;
    std::optional<std::string> firma;
    const char* text;
  } faelle[] = {
      {"Erika", "e@x", "ACME", "Erika, ACME"},
      {"", "e@x", std::nullopt, "e@x"},
      {"", "", "ACME", "id-1, ACME"},
      {"", "", "", "id-1"},
      {"Erika", "", std::nullopt, "Erika"},
  };
  for (const Fall& f : faelle) {
    const Konto k{"id-1", "https://h", "1", f.name, f.email, f.firma};
    EXPECT_EQ(k.anzeige(), f.text) << f.text;
  }
}

// Members are destroyed in reverse order, so ablage, declared after ordner, gives up its store
// before the folder object goes.
class KontenTest : public ::testing::Test {
 protected:
  std::filesystem::path datei() const { return ordner.pfad() / "konten.json"; }
  std::shared_ptr<ablage::Ablage> ablage_oeffnen() {
    auto a = ablage::Ablage::oeffnen(ordner.pfad(), std::make_shared<test::ProbeTresor>());
    EXPECT_TRUE(a.has_value());
    return *a;
  }
  Konten laden() {
    // Opened on first use; a test that needs recordings beforehand opens it itself, and laden then
    // works on that same store.
    if (!ablage) ablage = ablage_oeffnen();
    return Konten::laden(ordner.pfad(), Umfeld{tokens, server, netz, *ablage});
  }
  // Files the token under the key laden looks up, "konto/" plus the id. An account without a token
  // is dropped on loading.
  void token(const Konto& k, std::string t = "t") { tokens.schreibe(anmeldung::konto_name(k.id), t); }

  test::TempOrdner ordner;
  test::Protokollmitschnitt protokoll;
  test::TokenablageAttrappe tokens;
  std::shared_ptr<test::NetzAttrappe> netz = std::make_shared<test::NetzAttrappe>();
  std::string server = "https://dienst.example";
  std::shared_ptr<ablage::Ablage> ablage;

  // The three accounts cover the variants of firma: a text, nullopt and an empty text.
  const Konto a{"a_1", "https://a", "1", "Anna", "anna@a", "Firma A"};
  const Konto b{"b_2", "http://b", "2", "", "", std::nullopt};
  const Konto c{"c_3", "https://c", "3", "C", "", ""};
};

// Pins the saved bytes: two-space indent, keys in alphabetical order, a missing firma as null and
// no newline at the end.
TEST_F(KontenTest, DateiGenauSo) {
  Konten k;
  k.datei = datei();
  k.konten = {a, b};
  k.aktiv = "b_2";
  k.sichern();
  EXPECT_EQ(test::lesen(datei()),
            "{\n"
            "  \"aktiv\": \"b_2\",\n"
            "  \"konten\": [\n"
            "    {\n"
            "      \"email\": \"anna@a\",\n"
            "      \"firma\": \"Firma A\",\n"
            "      \"id\": \"a_1\",\n"
            "      \"name\": \"Anna\",\n"
            "      \"nutzerId\": \"1\",\n"
            "      \"server\": \"https://a\"\n"
            "    },\n"
            "    {\n"
            "      \"email\": \"\",\n"
            "      \"firma\": null,\n"
            "      \"id\": \"b_2\",\n"
            "      \"name\": \"\",\n"
            "      \"nutzerId\": \"2\",\n"
            "      \"server\": \"http://b\"\n"
            "    }\n"
            "  ]\n"
            "}");
  EXPECT_FALSE(std::filesystem::exists(ordner.pfad() / "konten.json.tmp"));
  EXPECT_EQ(Konten::lesen(ordner.pfad()).konten, k.konten);

  k.konten.clear();
  k.aktiv.reset();
  k.sichern();
  EXPECT_EQ(test::lesen(datei()), "{\n  \"aktiv\": null,\n  \"konten\": []\n}");
}

// A missing, broken or wrongly shaped file gives an empty list instead of an error. aktiv is kept
// if it names an account that was read; otherwise the first one takes over, so "weg" with a and b
// gives a_1.
TEST_F(KontenTest, Lesen) {
  const std::string a_json = a.als_json().dump();
  const std::string b_json = b.als_json().dump();
  struct Fall {
    const char* name;
    std::optional<std::string> inhalt;
    // An entry needs a string id and a string server or it is dropped; a wrong type in another
    // field falls back to empty or nullopt and the entry stays.
    std::vector<Konto> konten;
    std::optional<std::string> aktiv;
  } faelle[] = {
      {"keine Datei", std::nullopt, {}, std::nullopt},
      {"kaputt", "{\"aktiv\": \"a_1\", \"konten\": [", {}, std::nullopt},
      {"kein Objekt", "[" + a_json + "]", {}, std::nullopt},
      {"konten kein Feld", R"({"aktiv": "a_1", "konten": {"a_1": {}}})", {}, std::nullopt},
      {"aktiv veraltet", R"({"aktiv": "weg", "konten": [)" + a_json + "," + b_json + "]}", {a, b}, "a_1"},
      {"aktiv fehlt", R"({"konten": [)" + b_json + "," + a_json + "]}", {b, a}, "b_2"},
      {"aktiv keine Zeichenkette", R"({"aktiv": 2, "konten": [)" + b_json + "]}", {b}, "b_2"},
      {"aktiv bei leerer Liste", R"({"aktiv": "a_1", "konten": []})", {}, std::nullopt},
      {"aktiv bleibt", R"({"aktiv": "b_2", "konten": [)" + a_json + "," + b_json + "]}", {a, b}, "b_2"},
      {"Eintraege ohne id oder server fallen weg",
       R"({"aktiv": "b_2", "konten": [1, "x", {"server": "https://a"}, {"id": "a_1", "server": 5}, )" + b_json + "]}",
       {b},
       "b_2"},
      {"falsche Typen geben Vorgaben",
       R"({"konten": [{"id": "x", "server": "s", "name": 1, "email": null, "nutzerId": [], "firma": false}]})",
       {Konto{"x", "s", "", "", "", std::nullopt}},
       "x"},
  };
  for (const Fall& f : faelle) {
    // The rows share one folder, so a row without content would otherwise read the file of the row
    // before.
    std::filesystem::remove(datei());
    if (f.inhalt) test::schreiben(datei(), *f.inhalt);
    const Konten k = Konten::lesen(ordner.pfad());
    EXPECT_EQ(k.datei, datei()) << f.name;
    EXPECT_EQ(k.konten, f.konten) << f.name;
    EXPECT_EQ(k.aktiv, f.aktiv) << f.name;
    // Reading alone writes nothing.
    EXPECT_EQ(f.inhalt.has_value(), std::filesystem::exists(datei())) << f.name;
    // Corrections such as a replaced aktiv stay in memory; the bytes on disk are unchanged.
    if (f.inhalt) {
      EXPECT_EQ(test::lesen(datei()), *f.inhalt) << f.name;
    }
  }
}

// The first entry with an id wins and keeps its place, even if a later one differs. Three entries
// are dropped here, yet the log has one line per id, so two.
TEST_F(KontenTest, DoppelteIdsZaehlenNurBeimErstenMal) {
  Konto a_spaeter = a;
  a_spaeter.name = "Anna zweimal";
  Konto b_spaeter = b;
  b_spaeter.server = "https://anders";
  test::schreiben(datei(), R"({"aktiv": "a_1", "konten": [)" + a.als_json().dump() + "," + b.als_json().dump() + "," +
                               a_spaeter.als_json().dump() + "," + b_spaeter.als_json().dump() + "," +
                               a.als_json().dump() + "]}");
  Konten k = Konten::lesen(ordner.pfad());
  EXPECT_EQ(k.konten, (std::vector<Konto>{a, b}));
  EXPECT_EQ(k.aktiv, "a_1");
  EXPECT_EQ(protokoll.zeilen(), (std::vector<std::string>{
                                   "konten.json: Konto a_1 doppelt, spätere Einträge verworfen",
                                   "konten.json: Konto b_2 doppelt, spätere Einträge verworfen",
                               }));
  k.sichern();
  EXPECT_EQ(Konten::lesen(ordner.pfad()).konten, (std::vector<Konto>{a, b}));
}

// Many accounts read in one pass over the list: with a search of the list for every entry, these
// 200,000 took half a minute natively, at every start.
TEST_F(KontenTest, VieleKontenOhneQuadratischesSuchen) {
  constexpr int N = 200'000;
  std::string inhalt = R"({"aktiv": "k7", "konten": [)";
  for (int i = 0; i < N; ++i) {
    const std::string id = "k" + std::to_string(i);
    // The trailing comma is fine because the two duplicates appended after the loop close the
    // list.
    inhalt += R"({"id": ")" + id + R"(", "server": "s"},)";
    // laden drops accounts without a token, so the list would otherwise come back empty.
    tokens.schreibe(anmeldung::konto_name(id), "t");
  }
  // Later entries of ids seen before, the first and the last.
  inhalt += R"({"id": "k0", "server": "anders"}, {"id": "k199999", "server": "anders"}]})";
  test::schreiben(datei(), inhalt);

  const Konten k = laden();
  // Stops the test on a mismatch, since front and back are undefined on an empty vector. The file
  // has 200,002 entries, two of them repeats.
  ASSERT_EQ(k.konten.size(), static_cast<std::size_t>(N));
  EXPECT_EQ(k.konten.front().server, "s");
  EXPECT_EQ(k.konten.back().id, "k199999");
  EXPECT_EQ(k.konten.back().server, "s");
  EXPECT_EQ(k.aktiv, "k7");
  EXPECT_EQ(protokoll.mit("konten.json"), (std::vector<std::string>{
                                              "konten.json: Konto k0 doppelt, spätere Einträge verworfen",
                                              "konten.json: Konto k199999 doppelt, spätere Einträge verworfen",
                                          }));
}

// aktives points into konten itself and is null while aktiv is unset or names an unknown id. A
// change to the vector can leave the pointer dangling, so it must not be held across one.
TEST_F(KontenTest, AktivesKonto) {
  Konten k;
  EXPECT_EQ(k.aktives(), nullptr);
  k.konten = {a, b};
  EXPECT_EQ(k.aktives(), nullptr);
  k.aktiv = "b_2";
  ASSERT_NE(k.aktives(), nullptr);
  EXPECT_EQ(k.aktives(), &k.konten[1]);
  k.aktiv = "weg";
  EXPECT_EQ(k.aktives(), nullptr);
}

// A known id is replaced where it stands, a new one goes to the end, and either way the account
// becomes active. sichern is not called here, yet lesen finds the result: eintragen saves by
// itself.
TEST_F(KontenTest, EintragenErsetztAnOrtUndStelle) {
  // Reading the empty folder already sets datei, which the saves inside eintragen need.
  Konten k = Konten::lesen(ordner.pfad());
  k.eintragen(a);
  k.eintragen(b);
  k.eintragen(c);
  EXPECT_EQ(k.aktiv, "c_3");

  Konto a_neu = a;
  a_neu.name = "Anna Neu";
  a_neu.firma.reset();
  k.eintragen(a_neu);
  EXPECT_EQ(k.konten, (std::vector<Konto>{a_neu, b, c}));
  EXPECT_EQ(k.aktiv, "a_1");
  const Konten gelesen = Konten::lesen(ordner.pfad());
  EXPECT_EQ(gelesen.konten, k.konten);
  EXPECT_EQ(gelesen.aktiv, "a_1");
}

// A refused switch leaves aktiv and the file as they were; an accepted one saves at once.
TEST_F(KontenTest, WechselnNurZuBekanntenKonten) {
  // Written by hand, so any save would show in the bytes.
  const std::string von_hand = R"({"aktiv":"a_1","konten":[)" + a.als_json().dump() + "," + b.als_json().dump() + "]}";
  test::schreiben(datei(), von_hand);
  Konten k = Konten::lesen(ordner.pfad());

  EXPECT_FALSE(k.wechseln("unbekannt"));
  EXPECT_FALSE(k.wechseln(""));
  EXPECT_EQ(k.aktiv, "a_1");
  EXPECT_EQ(test::lesen(datei()), von_hand);

  EXPECT_TRUE(k.wechseln("b_2"));
  EXPECT_EQ(k.aktiv, "b_2");
  EXPECT_EQ(Konten::lesen(ordner.pfad()).aktiv, "b_2");
  EXPECT_EQ(test::lesen(datei()), json::schoen(k.als_json()));
}

// The folder fehlt does not exist, so the save fails. The account is still active in memory, and
// one log line gives a cause whose wording is left open.
TEST_F(KontenTest, SichernScheitertHoerbar) {
  Konten k;
  k.datei = ordner.pfad() / "fehlt" / "konten.json";
  k.eintragen(a);
  EXPECT_EQ(k.aktiv, "a_1");
  const auto zeilen = protokoll.mit("konten.json nicht geschrieben: ");
  ASSERT_EQ(zeilen.size(), 1u);
  EXPECT_GT(zeilen[0].size(), std::string_view("konten.json nicht geschrieben: ").size());
}

// a has an empty token and b none, so both go. As a was active, the choice moves to c, and the
// shortened list is saved.
TEST_F(KontenTest, LadenEntferntKontenOhneToken) {
  const std::string von_hand = R"({"aktiv":"a_1","konten":[)" + a.als_json().dump() + "," + b.als_json().dump() + "," +
                               c.als_json().dump() + "]}";
  test::schreiben(datei(), von_hand);
  token(a, "");  // empty reads as none
  token(c);

  const Konten k = laden();
  EXPECT_EQ(k.konten, (std::vector<Konto>{c}));
  EXPECT_EQ(k.aktiv, "c_3");
  const Konten gelesen = Konten::lesen(ordner.pfad());
  EXPECT_EQ(gelesen.konten, k.konten);
  EXPECT_EQ(gelesen.aktiv, "c_3");
  EXPECT_TRUE(netz->anfragen().empty());
}

// With a token for both accounts the list stays whole. The stale "weg" becomes a_1 in memory, but
// that correction alone does not cause a save.
TEST_F(KontenTest, LadenOhneAenderungSchreibtNichts) {
  const std::string von_hand = R"({"aktiv":"weg","konten":[)" + a.als_json().dump() + "," + b.als_json().dump() + "]}";
  test::schreiben(datei(), von_hand);
  token(a);
  token(b);
  const Konten k = laden();
  EXPECT_EQ(k.konten, (std::vector<Konto>{a, b}));
  EXPECT_EQ(k.aktiv, "a_1");
  EXPECT_EQ(test::lesen(datei()), von_hand);
  EXPECT_TRUE(netz->anfragen().empty());
}

// A token under the bare server address belongs to no account yet. laden asks the server for its
// user, appends that account, makes it active, moves the token to the new key and hands over
// recordings without an account. With a 503 this still goes through, under the id
// dienst.example_ohne-id.
TEST_F(KontenTest, LadenUebernimmtAltesToken) {
  struct Fall {
    const char* name;
    std::uint16_t status;
    std::string koerper;
    Konto erwartet;
  } faelle[] = {
      {"mit Nutzer", 200, R"({"user": {"id": "42", "name": "Erika", "email": "e@x"}, "tenant": {"name": "ACME"}})",
       Konto{"dienst.example_42", "https://dienst.example", "42", "Erika", "e@x", "ACME"}},
      {"Nutzerabfrage scheitert", 503, "", Konto{"dienst.example_ohne-id", "https://dienst.example", "", "", "", std::nullopt}},
  };
  const std::string alt = "geheim-alt-7";
  for (const Fall& f : faelle) {
    // Folder, stores and network are fresh for each row because a takeover leaves traces in them.
    // The log is shared, so its length is noted and the earlier lines are skipped below.
    test::TempOrdner eigener;
    const auto zeilen_vorher = protokoll.zeilen().size();
    test::TokenablageAttrappe ablage_tokens;
    auto eigenes_netz = std::make_shared<test::NetzAttrappe>();
    // An account that is already active shows that the new one takes its place as active; b needs
    // its token or laden would drop it.
    test::schreiben(eigener.pfad() / "konten.json", R"({"aktiv":"b_2","konten":[)" + b.als_json().dump() + "]}");
    ablage_tokens.schreibe(anmeldung::konto_name(b.id), "t-b");
    ablage_tokens.schreibe(server, alt);
    eigenes_netz->antworte(f.status, f.koerper);
    auto store = *ablage::Ablage::oeffnen(eigener.pfad(), std::make_shared<test::ProbeTresor>());
    ASSERT_TRUE(store->hinzufuegen(aufnahme("ohne")));

    const Konten k = Konten::laden(eigener.pfad(), Umfeld{ablage_tokens, server, eigenes_netz, *store});

    EXPECT_EQ(k.konten, (std::vector<Konto>{b, f.erwartet})) << f.name;
    EXPECT_EQ(k.aktiv, f.erwartet.id) << f.name;
    EXPECT_EQ(Konten::lesen(eigener.pfad()).konten, k.konten) << f.name;
    // Comparing the whole content shows that the old key is gone and the token of b untouched.
    EXPECT_EQ(ablage_tokens.inhalt(),
              (std::map<std::string, std::string>{{"konto/b_2", "t-b"}, {"konto/" + f.erwartet.id, alt}}))
        << f.name;
    const auto zeilen = protokoll.zeilen();
    EXPECT_EQ(std::vector<std::string>(zeilen.begin() + zeilen_vorher, zeilen.end()),
              std::vector<std::string>{"Altes Token übernommen als Konto " + f.erwartet.id})
        << f.name;
    const auto anfragen = eigenes_netz->anfragen();
    ASSERT_EQ(anfragen.size(), 1u) << f.name;
    EXPECT_EQ(anfragen[0].adresse, "https://dienst.example/api/v1/ich");
    EXPECT_EQ(anfragen[0].kopf, (netz::Kopfzeilen{{"Authorization", "Bearer " + alt}}));
    EXPECT_EQ(store->hole("ohne")->konto, f.erwartet.id) << f.name;
    EXPECT_EQ(test::lesen(eigener.pfad() / "konten.json").find(alt), std::string::npos) << f.name;
  }
}

// The new key is refused, so the old token must still be there afterwards. Removing it before the
// new one is written would lose the sign-in.
TEST_F(KontenTest, UebernahmeScheitertOhneVerlust) {
  tokens.schreibe(server, "alt");
  // This must be the key laden derives from the server and the user id 42 in the answer below;
  // refusing another one would let the takeover succeed.
  tokens.verweigere("konto/dienst.example_42");
  netz->antworte(200, R"({"user": {"id": "42"}})");
  ablage = ablage_oeffnen();
  ASSERT_TRUE(ablage->hinzufuegen(aufnahme("ohne")));

  const Konten k = laden();
  EXPECT_TRUE(k.konten.empty());
  EXPECT_EQ(k.aktiv, std::nullopt);
  EXPECT_EQ(tokens.inhalt(), (std::map<std::string, std::string>{{server, "alt"}}));
  EXPECT_EQ(protokoll.mit("Altes Token"),
            std::vector<std::string>{"Altes Token nicht übernommen: Anmeldeinformationsspeicher: verweigert"});
  EXPECT_FALSE(std::filesystem::exists(datei()));
  // Nobody to give them to.
  EXPECT_EQ(ablage->hole("ohne")->konto, std::nullopt);
}

// The unassigned recording goes to the active b_2, not to the first account in the list, while one
// that already has an account keeps it.
TEST_F(KontenTest, AufnahmenOhneKontoGehenAnsAktive) {
  test::schreiben(datei(), R"({"aktiv":"b_2","konten":[)" + a.als_json().dump() + "," + b.als_json().dump() + "]}");
  token(a);
  token(b);
  ablage = ablage_oeffnen();
  ASSERT_TRUE(ablage->hinzufuegen(aufnahme("fremd", "a_1")));
  ASSERT_TRUE(ablage->hinzufuegen(aufnahme("ohne")));

  const Konten k = laden();
  EXPECT_EQ(k.aktiv, "b_2");
  EXPECT_EQ(ablage->hole("ohne")->konto, "b_2");
  EXPECT_EQ(ablage->hole("fremd")->konto, "a_1");
  EXPECT_TRUE(netz->anfragen().empty());
}

}  // namespace
}  // namespace kern::konten
