// Notes, the finish report with missing chunks, and recordings deleted in the web app.

#include <gtest/gtest.h>

#include "tests/kern/warteschlange/hilfe.hpp"

namespace kern::warteschlange {
namespace {

using ablage::StueckId;

class Fertig : public test::Schlange {
 protected:
  // Belongs to the recording with the local id "a", which the service knows as "s-a". Tests with
  // other ids have to build their own path.
  static constexpr const char* FERTIG = "api/v1/aufnahmen/s-a/fertig";
};

TEST_F(Fertig, BerichtAusDemRecord) {
  aufnahme("a", 1, {});
  ablage->aendern("a", [](ablage::Aufnahme& x) {
    // The tracks name "system" twice and the counts leave it out. The report is expected to carry
    // each track once, with 0 for a track that has no count.
    x.stuecke = {{"mic", 4}};
    x.spuren = {"system", "mic", "system"};
  });
  netz->antworte_auf("POST", FERTIG, 200);
  ASSERT_EQ(schlange->fertig_melden("a", klient("t")), true);
  const auto berichte = netz->anfragen("POST", FERTIG);
  ASSERT_EQ(berichte.size(), 1u);
  EXPECT_EQ(berichte[0].koerper, R"({"chunks":{"mic":4,"system":0},"durationMs":0})");
  const auto a = ablage->hole("a");
  EXPECT_TRUE(a->fertig_gemeldet);
  EXPECT_EQ(a->server_status, "queued");
  // The stub answers 200, yet 202 is what gets recorded and logged: an accepted report is kept
  // under one code.
  EXPECT_EQ(schlange->stand().fertig_codes, (std::map<std::string, std::uint16_t>{{"a", 202}}));
  EXPECT_EQ(protokoll.mit("Aufnahme a fertig"),
            std::vector<std::string>{"Aufnahme a fertig gemeldet: 202, {\"mic\": 4, \"system\": 0}"});
}

TEST_F(Fertig, LueckenGekapptUndGekuerzt) {
  aufnahme("a", 1, {});
  std::string grund;
  // Each "ä" is two bytes in UTF-8, so the reason is 500 bytes long.
  for (int i = 0; i < 250; ++i) grund += "ä";
  ablage->aendern("a", [&](ablage::Aufnahme& x) {
    x.dauer_ms = 90'000;
    for (std::uint64_t i = 0; i < 1200; ++i) x.luecken.push_back({"mic", i * 10, 5, grund});
  });
  netz->antworte_auf("POST", FERTIG, 202);
  ASSERT_EQ(schlange->fertig_melden("a", klient("t")), true);
  const auto bericht = json::lies(netz->anfragen("POST", FERTIG)[0].koerper);
  EXPECT_EQ(bericht["durationMs"], 90'000);
  ASSERT_EQ(bericht["luecken"].size(), 1000u);
  // Entry 999 starts at 999 * 10 = 9990 ms, so the first thousand of the 1200 gaps are kept in
  // their order. The reason is cut to 400 bytes, which is 200 whole characters.
  EXPECT_EQ(bericht["luecken"][999],
            (json::Wert{{"spur", "mic"}, {"beiMs", 9990}, {"dauerMs", 5}, {"grund", grund.substr(0, 400)}}));
}

TEST_F(Fertig, VermissteStueckeNachsendenHoechstensDreiBerichte) {
  aufnahme("a", 1, {{3, "mic"}, {4, "mic"}, {5, "mic"}});
  // Only 3 is usable here. The negative number, the fraction, the string and the track whose value
  // is no list are dropped without failing the call, as the log line checked below shows.
  netz->antworte_auf("POST", FERTIG, 400, R"({"fehlend":{"mic":[3, -1, 2.5, "x"], "system": 7}})");
  netz->antworte_auf("POST", FERTIG, 400, R"({"fehlend":{"mic":[4294967300]}})");  // low 32 bits: 4
  netz->antworte_auf("POST", FERTIG, 400, R"({"fehlend":{"mic":[5]}})");
  nimmt_an("a", {{3, "mic"}, {4, "mic"}, {5, "mic"}});
  EXPECT_EQ(schlange->fertig_melden("a", klient("t")), false);

  // One call sends at most three reports. The chunk named in the third reply is still uploaded,
  // although no further report follows it in this call.
  EXPECT_EQ(netz->anfragen("POST", FERTIG).size(), 3u);
  for (const int nr : {3, 4, 5}) EXPECT_EQ(netz->anfragen("PUT", stueck_pfad("a", "mic", nr)).size(), 1u) << nr;
  const auto a = ablage->hole("a");
  // Running out of rounds is no final state: the recording is neither reported nor stopped, so a
  // later call can take it up again.
  EXPECT_FALSE(a->fertig_gemeldet);
  EXPECT_FALSE(a->angehalten);
  EXPECT_EQ(schlange->stand().fertig_codes.at("a"), 400);
  EXPECT_EQ(protokoll.mit("Aufnahme a: Server vermisst").front(),
            "Aufnahme a: Server vermisst {\"mic\": [3], \"system\": []}, nachsenden 1, lokal nicht mehr vorhanden 0");

  // The next call starts afresh and the service is content now.
  EXPECT_EQ(schlange->fertig_melden("a", klient("t")), true);
  EXPECT_EQ(schlange->stand().fertig_codes.at("a"), 202);
}

TEST_F(Fertig, VermisstesOhneDateiHaeltDieAufnahmeAn) {
  for (const bool englisch : {false, true}) {
    // The stored error follows the display language, while the log line checked at the end of the
    // loop is German in both rounds.
    texte::SPRACHE.store(englisch ? texte::Sprache::En : texte::Sprache::De);
    const std::string id = englisch ? "en" : "de";
    // Only chunk 8 has a file. Of the three chunks the service asks for, system/7 and mic/1 can no
    // longer be delivered.
    aufnahme(id, 1, {{8, "system"}});
    netz->antworte_auf("POST", "api/v1/aufnahmen/s-" + id + "/fertig", 400, R"({"fehlend":{"system":[7, 8], "mic": [1]}})");
    EXPECT_EQ(schlange->fertig_melden(id, klient("t")), false);
    const auto a = ablage->hole(id);
    EXPECT_TRUE(a->angehalten);
    // Lists just the chunks without a file, with "mic" ahead of "system" although the reply names
    // them the other way round.
    EXPECT_EQ(a->fehler, englisch ? "Server is missing mic/1, system/7" : "Server vermisst mic/1, system/7");
    // Chunk 8 could be sent, and the log counts it under "nachsenden 1", but with other chunks
    // lost nothing is uploaded.
    EXPECT_TRUE(netz->anfragen("PUT", stueck_pfad(id, "system", 8)).empty());
    EXPECT_EQ(protokoll.mit("Aufnahme " + id + ": ").back(),
              "Aufnahme " + id +
                  ": Server vermisst {\"mic\": [1], \"system\": [7, 8]}, nachsenden 1, lokal nicht mehr vorhanden 2");
  }
}

TEST_F(Fertig, LangeVermisstenlisteGekappt) {
  std::string nummern, schluessel, zahlen;
  for (int i = 0; i < 25; ++i) nummern += (i ? "," : "") + std::to_string(i);
  // Builds the expected lists for the first 20 of the 25 numbers, once with the track in front for
  // the record and once bare for the log. The other five appear only as a count.
  for (int i = 0; i < 20; ++i) {
    schluessel += (i ? ", mic/" : "mic/") + std::to_string(i);
    zahlen += (i ? ", " : "") + std::to_string(i);
  }
  for (const bool englisch : {false, true}) {
    texte::SPRACHE.store(englisch ? texte::Sprache::En : texte::Sprache::De);
    const std::string id = englisch ? "en" : "de";
    aufnahme(id, 1, {});
    netz->antworte_auf("POST", fertig_pfad(id), 400, R"({"fehlend":{"mic":[)" + nummern + "]}}");
    EXPECT_EQ(schlange->fertig_melden(id, klient("t")), false);
    EXPECT_EQ(ablage->hole(id)->fehler, englisch ? "Server is missing " + schluessel + " … and 5 more"
                                                 : "Server vermisst " + schluessel + " … und 5 weitere");
    // The cut affects only what is listed. The closing count still covers all 25 missing chunks.
    EXPECT_EQ(protokoll.mit("Aufnahme " + id + ": ").back(),
              "Aufnahme " + id + ": Server vermisst {\"mic\": [" + zahlen +
                  "]} … und 5 weitere, nachsenden 0, lokal nicht mehr vorhanden 25");
  }
}

// Track names in the reply are the service's too: the record and the log line stay bounded.
TEST_F(Fertig, FehlerHoechstensTausendZeichen) {
  std::string spur;
  for (int i = 0; i < 3000; ++i) spur += "ä";
  std::string fehlend;
  // The running number keeps the 30 names distinct, since equal keys in a JSON object would not
  // count as separate tracks.
  for (int i = 0; i < 30; ++i) fehlend += (i ? ", \"" : "\"") + spur + std::to_string(i) + "\": [1]";
  aufnahme("a", 1, {});
  netz->antworte_auf("POST", FERTIG, 400, R"({"fehlend":{)" + fehlend + "}}");
  EXPECT_EQ(schlange->fertig_melden("a", klient("t")), false);
  const std::string text = *ablage->hole("a")->fehler;
  // Together these two checks say that the text has exactly 1000 characters: a limit of 1000 takes
  // nothing away, a limit of 999 does.
  EXPECT_EQ(utf8::anfang(text, 1000).size(), text.size());
  EXPECT_LT(utf8::anfang(text, 999).size(), text.size());
  EXPECT_TRUE(text.starts_with("Server vermisst " + spur.substr(0, 100)));
  EXPECT_TRUE(text.ends_with("…"));
  const std::string zeile = protokoll.mit("Aufnahme a: ").back();
  // Allows 4400 bytes. One uncut name alone has 3000 characters, or 6000 bytes, so the line can
  // only pass if names are shortened as well as counted.
  EXPECT_LT(zeile.size(), 20 * 2 * (100 + 10)) << zeile.size();
  EXPECT_TRUE(zeile.ends_with("… und 10 weitere, nachsenden 0, lokal nicht mehr vorhanden 30")) << zeile.substr(zeile.size() - 100);
}

TEST_F(Fertig, AndereAntwortenSindFehler) {
  struct Fall {
    // The list of missing chunks is honoured only with status 400 and as an object keyed by track.
    // A 400 without it, one with a plain array and a 409 with a well-formed list are all errors.
    std::uint16_t status;
    const char* koerper;
  } faelle[] = {{400, R"({"fehler":"kaputt"})"}, {400, R"({"fehlend":[1,2]})"}, {409, R"({"fehlend":{"mic":[1]}})"},
                {404, "weg"}, {500, ""}};
  aufnahme("a", 1, {});
  for (const auto& f : faelle) {
    netz->antworte_auf("POST", FERTIG, f.status, f.koerper);
    const auto r = schlange->fertig_melden("a", klient("t"));
    // The result has three outcomes: true for an accepted report, false when chunks are still
    // missing, and an error for everything else. Only the last one is false as a result object.
    ASSERT_FALSE(r) << f.koerper;
    EXPECT_EQ(r.error(), schnittstelle::Fehler::http(f.status, schnittstelle::meldung(utf8::bytes(f.koerper))));
  }
  EXPECT_FALSE(ablage->hole("a")->fertig_gemeldet);
}

TEST_F(Fertig, NotizenEinmalUndNachZuwachsWieder) {
  aufnahme("a", 1, {});
  ablage->aendern("a", [](ablage::Aufnahme& x) { x.notizen = {{"n1", 5, "eins"}}; });
  netz->antworte_auf("PUT", "api/v1/aufnahmen/s-a/notizen", 200);
  nimmt_an("a", {});
  EXPECT_EQ(schlange->durchlauf(), Lauf::Ok);
  ablage->aendern("a", [](ablage::Aufnahme& x) {
    // Clears the flag so that the next pass takes the recording up again. Otherwise it would count
    // as done and the new note would stay behind.
    x.fertig_gemeldet = false;
    x.notizen.push_back({"n2", 6, "zwei"});
  });
  // Refused notes do not hold up the recording: the pass still ends with Ok, and the notes are
  // marked as dealt with.
  netz->antworte_auf("PUT", "api/v1/aufnahmen/s-a/notizen", 400, R"({"fehler":"zu viele"})");
  EXPECT_EQ(schlange->durchlauf(), Lauf::Ok);
  ablage->aendern("a", [](ablage::Aufnahme& x) { x.fertig_gemeldet = false; });
  EXPECT_EQ(schlange->durchlauf(), Lauf::Ok);

  // Three passes make three reports but only two note uploads. After the refusal notizen_gesendet
  // stands at 2, equal to the number of notes, so the third pass has none to send.
  EXPECT_EQ(netz->anfragen("PUT", "api/v1/aufnahmen/s-a/notizen").size(), 2u);
  EXPECT_EQ(netz->anfragen("POST", FERTIG).size(), 3u);
  EXPECT_EQ(ablage->hole("a")->notizen_gesendet, 2u);
  EXPECT_EQ(protokoll.mit("Notizen a:"), (std::vector<std::string>{"Notizen a: 1 beim Server", "Notizen a: 2 übergangen"}));
}

// A 404 for a recording the service knew, and what the service then says about it. Only one
// that is still known stands alone; when the service cannot be asked, the pass ends as for any
// passing failure.
TEST_F(Fertig, VierNullVierNurWennDerDienstEsBestaetigt) {
  struct Fall {
    const char* name;
    std::uint16_t ich;           // 0: the transport fails
    std::uint16_t aufnahme_get;  // status of GET api/v1/aufnahmen/{sid}
    // Whether the recording has ended on this device. If it is still running, a confirmed deletion
    // only marks it, and its data goes later.
    bool lokal_fertig;
    // Entfernt and Markiert need a 200 from api/v1/ich and a 404 for the recording itself. If
    // api/v1/ich also answers 404, the recording's 404 proves nothing and the failure counts as
    // passing. A 401 from either query means the token was refused.
    enum { Entfernt, Markiert, Einzeln, Voruebergehend, Abgewiesen } folge;
  } faelle[] = {
      {"entfernt", 200, 404, true, Fall::Entfernt},
      {"markiert", 200, 404, false, Fall::Markiert},
      {"gibtsnoch", 200, 200, true, Fall::Einzeln},
      {"gibtsnochanders", 200, 400, true, Fall::Einzeln},
      {"abfrageweg", 200, 503, true, Fall::Voruebergehend},
      {"abfrageabgelehnt", 200, 401, true, Fall::Abgewiesen},
      {"ichweg", 404, 404, true, Fall::Voruebergehend},
      {"ichnetz", 0, 404, true, Fall::Voruebergehend},
      {"ichabgelehnt", 401, 404, true, Fall::Abgewiesen},
  };
  for (const auto& f : faelle) {
    const std::string id = f.name;
    aufnahme(id, 1, {{0, "mic"}, {1, "mic"}}, true, f.lokal_fertig);
    // The first chunk upload meets the 404. The two replies set up after it are for the questions
    // that decide what this 404 means.
    netz->antworte_auf("PUT", stueck_pfad(id, "mic", 0), 404, R"({"fehler":"Aufnahme unbekannt"})");
    if (f.ich) {
      netz->antworte_auf("GET", "api/v1/ich", f.ich);
    } else {
      netz->scheitere_auf("GET", "api/v1/ich", "Senden: weg");
    }
    netz->antworte_auf("GET", "api/v1/aufnahmen/s-" + id, f.aufnahme_get);

    const Lauf lauf = schlange->durchlauf();
    const auto a = ablage->hole(id);
    switch (f.folge) {
      case Fall::Entfernt:
        EXPECT_EQ(lauf, Lauf::Ok) << id;
        EXPECT_FALSE(a) << id;
        EXPECT_FALSE(std::filesystem::exists(*ablage->aufnahme_ordner(id))) << id;
        EXPECT_EQ(protokoll.zeilen().back(), "Aufnahme entfernt (s-entfernt) im Portal gelöscht, vom Gerät entfernt");
        break;
      case Fall::Markiert:
        EXPECT_EQ(lauf, Lauf::Ok) << id;
        ASSERT_TRUE(a) << id;
        EXPECT_TRUE(a->geloescht);
        EXPECT_FALSE(a->angehalten);
        EXPECT_EQ(a->fehler, "Im Portal gelöscht, wird nach dem Ende vom Gerät entfernt");
        EXPECT_EQ(protokoll.zeilen().back(),
                  "Aufnahme markiert (s-markiert) im Portal gelöscht, wird nach dem Ende vom Gerät entfernt");
        break;
      case Fall::Einzeln:
        EXPECT_EQ(lauf, Lauf::Ok) << id;
        ASSERT_TRUE(a) << id;
        EXPECT_FALSE(a->geloescht || a->angehalten) << id;
        // The refused chunk has to stay on disk, because the recording still exists at the service
        // and a later pass tries again.
        EXPECT_TRUE(da(id, "mic-00000.enc")) << id;
        EXPECT_EQ(protokoll.zeilen().back(),
                  "Übertragung: Aufnahme " + id + ": Server 404: Aufnahme unbekannt, nächster Versuch im nächsten Lauf");
        EXPECT_EQ(schlange->stand().letzter_fehler, "Server 404: Aufnahme unbekannt") << id;
        break;
      case Fall::Voruebergehend:
        EXPECT_EQ(lauf, Lauf::Voruebergehend) << id;
        ASSERT_TRUE(a) << id;
        EXPECT_FALSE(a->geloescht || a->angehalten) << id;
        EXPECT_TRUE(da(id, "mic-00000.enc")) << id;
        EXPECT_EQ(protokoll.zeilen().back(), "Übertragung: Server 404: Aufnahme unbekannt") << id;
        break;
      case Fall::Abgewiesen:
        EXPECT_EQ(lauf, Lauf::OhneToken) << id;
        ASSERT_TRUE(a) << id;
        EXPECT_FALSE(a->geloescht || a->angehalten) << id;
        EXPECT_EQ(schlange->stand().abgewiesen, std::set<Konto>{std::nullopt}) << id;
        break;
    }
    // The next case starts with this one out of the way.
    ablage->entfernen(id);
  }
}

TEST_F(Fertig, UnbestaetigtesVierNullVierHaeltNurDieseAufnahmeAuf) {
  aufnahme("eins", 1, {{0, "mic"}});
  aufnahme("zwei", 2, {{0, "system"}});
  // Standing replies, because both passes run into them.
  netz->immer("PUT", stueck_pfad("eins", "mic", 0), 404, R"({"fehler":"Aufnahme unbekannt"})");
  netz->immer("GET", "api/v1/ich", 200, "{}");
  netz->immer("GET", "api/v1/aufnahmen/s-eins", 200, R"({"status":"recording"})");
  nimmt_an("zwei", {{0, "system"}});

  EXPECT_EQ(schlange->durchlauf(), Lauf::Ok);
  // The second recording is finished in the same pass, although the first one failed ahead of it.
  EXPECT_TRUE(ablage->hole("zwei")->fertig_gemeldet);
  EXPECT_EQ(schlange->stand().letzter_fehler, "Server 404: Aufnahme unbekannt");
  EXPECT_EQ(schlange->durchlauf(), Lauf::Ok);
  // One attempt in each pass: the 404 is not retried within a pass, and it does not stop the
  // recording for later ones.
  EXPECT_EQ(netz->anfragen("PUT", stueck_pfad("eins", "mic", 0)).size(), 2u);
  EXPECT_FALSE(ablage->hole("eins")->angehalten);
  EXPECT_EQ(schlange->stand().ausstehend, 1u);
}

TEST_F(Fertig, MarkierteAufnahmeGehtNachIhremEnde) {
  aufnahme("a", 1, {{0, "mic"}}, true, false);
  im_portal_geloescht(*ablage, "a");
  im_portal_geloescht(*ablage, "a");  // marked once
  EXPECT_EQ(protokoll.mit("Aufnahme a").size(), 1u);
  // The recording is still running, so the pass neither removes it nor sends anything, although a
  // chunk is waiting.
  EXPECT_EQ(schlange->durchlauf(), Lauf::Ok);
  EXPECT_TRUE(ablage->hole("a"));
  EXPECT_TRUE(netz->anfragen().empty());

  ablage->aendern("a", [](ablage::Aufnahme& x) { x.lokal_fertig = true; });
  // With the recording ended, the mark alone is enough for removal. The service is not asked
  // again.
  EXPECT_EQ(schlange->durchlauf(), Lauf::Ok);
  EXPECT_FALSE(ablage->hole("a"));
  EXPECT_TRUE(netz->anfragen().empty());
}

TEST_F(Fertig, AlterServer404StoppWirdBeimLaufEntfernt) {
  aufnahme("a", 1, {{0, "mic"}});
  aufnahme("ohne", 2, {{0, "mic"}}, false);
  // Both records get the same stop and the same error text. What separates them is that "ohne" was
  // set up as unknown to the service, so the stored 404 must not lead to its removal.
  for (const char* id : {"a", "ohne"}) {
    ablage->aendern(id, [](ablage::Aufnahme& x) {
      x.angehalten = true;
      x.fehler = "Server: Server 404: weg";
    });
  }
  schlange->durchlauf();
  EXPECT_FALSE(ablage->hole("a"));
  // Never at the service: a 404 of its creation is no deletion.
  EXPECT_TRUE(ablage->hole("ohne"));
}

}  // namespace
}  // namespace kern::warteschlange
