// Creating recordings at the service and uploading chunk files.

#include <gtest/gtest.h>

#include "tests/gemeinsam/datei.hpp"
#include "tests/kern/warteschlange/hilfe.hpp"
#include "kern/sha256.hpp"

namespace kern::warteschlange {
namespace {

using ablage::StueckId;

// Adds a header lookup to the shared queue fixture, whose fake network, store and log the tests
// below read after each call.
class Senden : public test::Schlange {
 protected:
  // Returns the value of the first header whose name matches exactly, case included. A missing
  // header gives an empty optional, which compares unequal to any expected text, so the check
  // fails instead of reading a value that is not there.
  std::optional<std::string> kopf(const test::NetzAttrappe::Anfrage& a, std::string_view name) {
    for (const auto& [n, w] : a.kopf)
      if (n == name) return w;
    return std::nullopt;
  }
};

TEST_F(Senden, AnlageMitUndOhneTermin) {
  const auto ohne = aufnahme("a", 1, {}, false);
  // The copy keeps title and start of "a", so the two requests differ only through the
  // appointment.
  auto mit = ohne;
  mit.id = "b";
  mit.termin = "termin-7";
  ASSERT_TRUE(ablage->hinzufuegen(mit));
  // Both replies wait under the same method and path and are used up in order: "ohne" gets srv-1,
  // "mit" gets srv-2. Together they show that 201 and 200 both count as created.
  netz->antworte_auf("POST", "api/v1/aufnahmen", 201, R"({"id":"srv-1"})");
  netz->antworte_auf("POST", "api/v1/aufnahmen", 200, R"({"id":"srv-2"})");

  EXPECT_EQ(schlange->server_id(ohne, klient("t")), "srv-1");
  EXPECT_EQ(schlange->server_id(mit, klient("t")), "srv-2");
  const auto anlagen = netz->anfragen("POST", "api/v1/aufnahmen");
  ASSERT_EQ(anlagen.size(), 2u);
  // The whole body is compared as text, so key order and compact spacing are fixed here, and so is
  // the absence of "calendarEventId" when the recording has no appointment.
  EXPECT_EQ(anlagen[0].koerper,
            R"({"consentConfirmed":true,"participants":[],"source":"windows","startedAt":"2025-03-07T09:15:00.000Z",)"
            R"("title":"Titel a","tracks":["system","mic"]})");
  EXPECT_EQ(json::lies(anlagen[1].koerper)["calendarEventId"], "termin-7");
  EXPECT_EQ(kopf(anlagen[0], "Authorization"), "Bearer t");
  // The id is saved in the stored record. "ohne" is a copy taken before that and still has none,
  // which is why the next call is given a record read afresh.
  EXPECT_EQ(ablage->hole("a")->server_id, "srv-1");
  EXPECT_EQ(protokoll.mit("Aufnahme a beim"), std::vector<std::string>{"Aufnahme a beim Server angelegt: srv-1"});

  // Known at the service: nothing is sent.
  EXPECT_EQ(schlange->server_id(*ablage->hole("a"), klient("t")), "srv-1");
  EXPECT_EQ(netz->anfragen().size(), 2u);
}

TEST_F(Senden, AnlageOhneBrauchbareIdIstEinFehler) {
  struct Fall {
    std::uint16_t status;
    const char* koerper;
  } faelle[] = {{200, R"({"id":7})"}, {201, R"({"id":""})"}, {201, "kein json"}, {202, R"({"id":"x"})"},
                {400, R"({"fehler":"title fehlt"})"}};
  const auto a = aufnahme("a", 1, {}, false);
  // The rows cover an id that is a number, an empty id, a body that does not parse, a good id
  // under a status other than 200 or 201, and a plain refusal.
  for (const auto& f : faelle) {
    netz->antworte_auf("POST", "api/v1/aufnahmen", f.status, f.koerper);
    const auto id = schlange->server_id(a, klient("t"));
    ASSERT_FALSE(id) << f.koerper;
    // The error carries the received status even when that is 200 or 201, with the message that
    // meldung draws from the same body.
    EXPECT_EQ(id.error(), schnittstelle::Fehler::http(f.status, schnittstelle::meldung(kern::utf8::bytes(f.koerper))));
  }
  // None of the five answers leaves an id behind, so the recording still counts as not created at
  // the service.
  EXPECT_EQ(ablage->hole("a")->server_id, std::nullopt);
}

TEST_F(Senden, BestaetigtesStueckIstWegUndEinmalVermerkt) {
  aufnahme("a", 1, {{12, "system"}, {0, "mic"}});
  // The chunk is already noted as confirmed. sende_stueck uploads it all the same, and the second
  // confirmation must not add a second "system/12" to the list.
  ablage->aendern("a", [](ablage::Aufnahme& x) { x.bestaetigt = {"system/12"}; });
  // The server id "s a/ü" is percent-encoded as one path segment: the space becomes %20, the slash
  // %2F, and ü its two UTF-8 bytes %C3%BC. An unencoded slash would split the id into two
  // segments.
  netz->antworte_auf("PUT", "api/v1/aufnahmen/s%20a%2F%C3%BC/stuecke/system/12", 200);
  ASSERT_TRUE(schlange->sende_stueck("a", "s a/ü", {12, "system"}, klient("t")));

  const auto puts = netz->anfragen("PUT", "api/v1/aufnahmen/s%20a%2F%C3%BC/stuecke/system/12");
  ASSERT_EQ(puts.size(), 1u);
  // Body and X-Sha256 are both taken from the decrypted content, not from the bytes of the .enc
  // file on disk.
  const std::string klar = inhalt("a", {12, "system"});
  EXPECT_EQ(puts[0].koerper, klar);
  EXPECT_EQ(kopf(puts[0], "Content-Type"), "audio/mp4");
  EXPECT_EQ(kopf(puts[0], "X-Sha256"), sha256::sha256_hex(klar));
  EXPECT_EQ(puts[0].kopf.back().first, "Authorization");
  EXPECT_FALSE(da("a", "system-00012.enc"));
  EXPECT_EQ(ablage->hole("a")->bestaetigt, std::vector<std::string>{"system/12"});
  EXPECT_EQ(protokoll.mit("Stück"), std::vector<std::string>{fmt::format(
                                        "Stück system/12 bestätigt ({} Byte, {})", klar.size(),
                                        sha256::sha256_hex(klar).substr(0, 12))});
}

TEST_F(Senden, KonfliktUndUnlesbaresWerdenBeiseitegelegt) {
  struct Fall {
    const char* name;
    bool englisch;
    std::uint16_t status;  // 0: the file does not decrypt
    std::string fehler;
    std::string zeile;
  } faelle[] = {
      {"konflikt", false, 409, "Stück mic/3 passt nicht zum Server (409)",
       "Stück mic/3: Konflikt 409, beiseitegelegt: anders"},
      {"conflict", true, 409, "Part mic/3 does not match the server (409)",
       "Stück mic/3: Konflikt 409, beiseitegelegt: anders"},
      {"unlesbar", false, 0, "Stück mic/3 lokal unlesbar", "Stück mic/3 unlesbar, beiseitegelegt: DPAPI: falscher Kontext"},
      {"unreadable", true, 0, "Part mic/3 unreadable on this PC",
       "Stück mic/3 unlesbar, beiseitegelegt: DPAPI: falscher Kontext"},
  };
  for (const auto& f : faelle) {
    // The language decides only the text saved in the record. The expected log line is the same
    // German one for both languages.
    texte::SPRACHE.store(f.englisch ? texte::Sprache::En : texte::Sprache::De);
    aufnahme(f.name, 1, {});
    // A file moved in from another recording does not decrypt under this one's context.
    ablegen(f.name, {3, "mic"}, f.status == 0 ? "fremd/mic/3" : "");
    // For a file that does not decrypt no reply is prepared, because no request may go out; the
    // count at the end of the loop checks this.
    if (f.status) netz->antworte_auf("PUT", stueck_pfad(f.name, "mic", 3), f.status, R"({"fehler":"anders"})");
    // The log grows over all four cases, so the one expected line is counted from here.
    const std::size_t vorher = protokoll.zeilen().size();
    // Setting a chunk aside counts as success for the caller, which can then go on with the next
    // chunk. The failure shows only in the record's error text, the log and the renamed file.
    EXPECT_TRUE(schlange->sende_stueck(f.name, "s-" + std::string(f.name), {3, "mic"}, klient("t"))) << f.name;
    EXPECT_FALSE(da(f.name, "mic-00003.enc")) << f.name;
    EXPECT_TRUE(da(f.name, "mic-00003.enc.konflikt")) << f.name;
    EXPECT_EQ(ablage->hole(f.name)->fehler, f.fehler);
    // A chunk set aside is not a confirmed one: the list must stay empty although the call
    // succeeded.
    EXPECT_EQ(ablage->hole(f.name)->bestaetigt, std::vector<std::string>{}) << f.name;
    ASSERT_EQ(protokoll.zeilen().size(), vorher + 1) << f.name;
    EXPECT_EQ(protokoll.zeilen().back(), f.zeile);
    EXPECT_EQ(netz->anfragen("PUT", stueck_pfad(f.name, "mic", 3)).size(), f.status ? 1u : 0u) << f.name;
  }
}

TEST_F(Senden, UnlesbarMitDemGrundDesDateisystems) {
  struct Fall {
    const char* name;
    bool ordner;  // else the file is gone
    std::errc grund;
  } faelle[] = {
      {"ordner", true, std::errc::is_a_directory},
      {"weg", false, std::errc::no_such_file_or_directory},
  };
  for (const auto& f : faelle) {
    aufnahme(f.name, 1, {{3, "mic"}});
    const auto pfad = *ablage->aufnahme_ordner(f.name) / "mic-00003.enc";
    std::filesystem::remove(pfad);
    // Creating "drin" also creates a folder under the chunk's own name, so reading the chunk fails
    // because it is a directory. In the other case nothing exists at that path.
    if (f.ordner) std::filesystem::create_directories(pfad / "drin");
    // The call succeeds even where no file is left that could be moved aside.
    EXPECT_TRUE(schlange->sende_stueck(f.name, "s-x", {3, "mic"}, klient("t"))) << f.name;
    EXPECT_EQ(protokoll.zeilen().back(),
              "Stück mic/3 unlesbar, beiseitegelegt: " + std::make_error_code(f.grund).message());
  }
  EXPECT_TRUE(netz->anfragen().empty());
}

TEST_F(Senden, UnlesbaresStueckHaeltDieAufnahmeNichtAuf) {
  aufnahme("a", 1, {{0, "system"}, {1, "system"}});
  // Replaces the file of system/0 with one encrypted under the context of system/1. Track and
  // number belong to the context, so a chunk of the same recording in the wrong place does not
  // decrypt either.
  ablegen("a", {0, "system"}, "a/system/1");
  nimmt_an("a", {{1, "system"}});
  EXPECT_EQ(schlange->durchlauf(), Lauf::Ok);
  EXPECT_TRUE(netz->anfragen("PUT", stueck_pfad("a", "system", 0)).empty());
  EXPECT_EQ(netz->anfragen("PUT", stueck_pfad("a", "system", 1)).size(), 1u);
  // The recording is reported finished although system/0 never reached the server.
  EXPECT_TRUE(ablage->hole("a")->fertig_gemeldet);
}

TEST_F(Senden, VerfaelschtWirdWiederholtUndErstNachZehnMinutenBeiseitegelegt) {
  aufnahme("a", 1, {{0, "system"}, {0, "mic"}});
  // One damaged reply for each of the four runs below.
  for (int i = 0; i < 4; ++i) netz->antworte_auf("PUT", stueck_pfad("a", "mic", 0), 400, R"({"fehler":"X-Sha256 passt nicht"})");
  nimmt_an("a", {{0, "system"}});

  // A burst of damaged replies is the connection's doing, however many there are.
  for (int i = 0; i < 3; ++i) {
    // The first two replies arrive at minute zero and the third one millisecond short of ten
    // minutes. Three in a row are not enough while the first is younger than that, so the run ends
    // as temporary and the file stays.
    if (i == 2) vorstellen(std::chrono::minutes(10) - std::chrono::milliseconds(1));
    EXPECT_EQ(schlange->durchlauf(), Lauf::Voruebergehend) << i;
    EXPECT_TRUE(da("a", "mic-00000.enc")) << i;
  }
  EXPECT_EQ(protokoll.mit("Übertragung: Netz"),
            std::vector<std::string>(3, "Übertragung: Netz: Stück mic/0 kam verfälscht an: X-Sha256 passt nicht"));
  // Ten minutes of the same answer for the same bytes: the chunk itself is bad, and the rest goes on.
  vorstellen(std::chrono::milliseconds(1));
  EXPECT_EQ(schlange->durchlauf(), Lauf::Ok);
  EXPECT_TRUE(da("a", "mic-00000.enc.konflikt"));
  // The count in the log is the real number of damaged replies: three from the loop and the one
  // that reached ten minutes.
  EXPECT_EQ(protokoll.mit("Stück mic/0: "),
            std::vector<std::string>{"Stück mic/0: 4-mal verfälscht angekommen, beiseitegelegt: X-Sha256 passt nicht"});
  const auto a = ablage->hole("a");
  EXPECT_EQ(a->fehler, "Stück mic/0 kam dreimal verfälscht beim Server an");
  EXPECT_EQ(a->bestaetigt, std::vector<std::string>{"system/0"});
  // Over all four runs the intact chunk is uploaded once; a confirmed chunk is not sent again
  // while its neighbour is retried.
  EXPECT_EQ(netz->anfragen("PUT", stueck_pfad("a", "system", 0)).size(), 1u);
}

// The third damaged reply, ten minutes after the first, is the one that sets the chunk aside: no
// fourth request goes out for it.
TEST_F(Senden, VerfaelschtBeiseitegelegtBeimDrittenNachZehnMinuten) {
  aufnahme("a", 1, {{0, "mic"}});
  // Four replies are prepared though three are expected to be used, so a surplus request would be
  // answered normally and show up in the count.
  for (int i = 0; i < 4; ++i)
    netz->antworte_auf("PUT", stueck_pfad("a", "mic", 0), 400, R"({"fehler":"X-Sha256 passt nicht"})");
  const auto k = klient("t");
  // The replies fall at 0 and 5 minutes, and the clock then stands at 10 for the third call.
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(schlange->sende_stueck("a", "s-a", {0, "mic"}, k)) << i;
    vorstellen(std::chrono::minutes(5));
  }
  EXPECT_TRUE(schlange->sende_stueck("a", "s-a", {0, "mic"}, k));
  EXPECT_TRUE(da("a", "mic-00000.enc.konflikt"));
  EXPECT_EQ(netz->anfragen("PUT", stueck_pfad("a", "mic", 0)).size(), 3u);
  EXPECT_EQ(protokoll.mit("Stück mic/0: "),
            std::vector<std::string>{"Stück mic/0: 3-mal verfälscht angekommen, beiseitegelegt: X-Sha256 passt nicht"});
}

TEST_F(Senden, VerfaelschtZaehltNurInFolge) {
  aufnahme("a", 1, {{0, "mic"}});
  const auto k = klient("t");
  // Other replies between them start the count and its ten minutes afresh.
  for (const std::uint16_t status : {400, 400, 503, 400, 400, 400}) netz->antworte_auf("PUT", stueck_pfad("a", "mic", 0), status);
  for (int i = 0; i < 6; ++i) {
    // The second 400 comes ten minutes after the first, then the 503 breaks the series. If the
    // count went on, the fourth reply would be the third 400 and set the chunk aside; if only the
    // ten minutes went on, the sixth would. Both must start again, so the last three 400s have age
    // zero.
    if (i == 1) vorstellen(std::chrono::minutes(10));
    EXPECT_FALSE(schlange->sende_stueck("a", "s-a", {0, "mic"}, k)) << i;
  }
  EXPECT_TRUE(da("a", "mic-00000.enc"));
}

TEST_F(Senden, AndererStatusIstEinHttpFehler) {
  aufnahme("a", 1, {{0, "mic"}});
  netz->antworte_auf("PUT", stueck_pfad("a", "mic", 0), 413, "zu groß");
  const auto r = schlange->sende_stueck("a", "s-a", {0, "mic"}, klient("t"));
  ASSERT_FALSE(r);
  // A body that is not JSON becomes the message as it stands.
  EXPECT_EQ(r.error(), schnittstelle::Fehler::http(413, "zu groß"));
  // A 413 neither confirms the chunk nor sets it aside, so the file stays in place for another
  // attempt.
  EXPECT_TRUE(da("a", "mic-00000.enc"));
}

TEST_F(Senden, BestaetigtesMitLiegengebliebenerDateiWirdNurGeloescht) {
  aufnahme("a", 1, {{0, "system"}, {1, "system"}});
  // This is the state left when the confirmation was noted but the file was not yet deleted.
  ablage->aendern("a", [](ablage::Aufnahme& x) { x.bestaetigt = {"system/0"}; });
  nimmt_an("a", {{1, "system"}});
  // Skipping confirmed chunks is the work of durchlauf: it deletes the leftover without a request,
  // whereas sende_stueck called directly would upload it again.
  EXPECT_EQ(schlange->durchlauf(), Lauf::Ok);
  EXPECT_TRUE(netz->anfragen("PUT", stueck_pfad("a", "system", 0)).empty());
  EXPECT_FALSE(da("a", "system-00000.enc"));
  EXPECT_TRUE(ablage->hole("a")->fertig_gemeldet);
  EXPECT_EQ(ablage->hole("a")->bestaetigt, (std::vector<std::string>{"system/0", "system/1"}));
}

TEST_F(Senden, BestaetigtesDasSichNichtLoeschenLaesstBleibtAussenVor) {
  aufnahme("a", 1, {{0, "system"}, {1, "system"}});
  ablage->aendern("a", [](ablage::Aufnahme& x) { x.bestaetigt = {"system/0"}; });
  // As if a scanner held it: a folder with something in it under the chunk's name fails every
  // delete, for any user.
  const auto gehalten = *ablage->aufnahme_ordner("a") / "system-00000.enc";
  std::filesystem::remove(gehalten);
  std::filesystem::create_directories(gehalten);
  test::schreiben(gehalten / "offen", "x");
  nimmt_an("a", {{1, "system"}});

  // The second run meets the same undeletable entry again and must end the same way, with nothing
  // pending and no error.
  for (int lauf = 0; lauf < 2; ++lauf) {
    EXPECT_EQ(schlange->durchlauf(), Lauf::Ok) << lauf;
    EXPECT_EQ(schlange->stand().ausstehend, 0u) << lauf;
  }
  EXPECT_TRUE(netz->anfragen("PUT", stueck_pfad("a", "system", 0)).empty());
  EXPECT_TRUE(da("a", "system-00000.enc"));
  // Its content is already at the server, so it is not treated as a conflict and keeps its name.
  EXPECT_FALSE(da("a", "system-00000.enc.konflikt"));
  EXPECT_TRUE(protokoll.mit("Stück system/0").empty());
  const auto a = ablage->hole("a");
  EXPECT_EQ(a->fehler, std::nullopt);
  EXPECT_TRUE(a->fertig_gemeldet);
}

TEST_F(Senden, NurStueckeGelisteterUndSichererSpuren) {
  aufnahme("a", 1, {{0, "system"}});
  // A track must be both listed and safe as a name. ".." and "a%2F" are listed but unsafe, "fremd"
  // is safe but not listed, and only "system" meets both conditions.
  ablage->aendern("a", [](ablage::Aufnahme& x) { x.spuren = {"system", "..", "a%2F"}; });
  for (const char* spur : {"..", "fremd", "a%2F"}) ablegen("a", {0, spur});
  nimmt_an("a", {{0, "system"}});
  EXPECT_EQ(schlange->durchlauf(), Lauf::Ok);
  std::vector<std::string> puts;
  // Collects PUTs to every address, so an upload to an unexpected path would show up too.
  for (const auto& r : netz->anfragen())
    if (r.methode == "PUT") puts.push_back(r.adresse);
  EXPECT_EQ(puts, std::vector<std::string>{std::string(test::BASIS) + "/" + stueck_pfad("a", "system", 0)});
  // The stray files neither block the report nor count as pending; they stay where they are.
  EXPECT_TRUE(ablage->hole("a")->fertig_gemeldet);
  EXPECT_TRUE(da("a", "fremd-00000.enc"));
  EXPECT_TRUE(da("a", "..-00000.enc"));
  EXPECT_EQ(schlange->stand().ausstehend, 0u);
}

}  // namespace
}  // namespace kern::warteschlange
