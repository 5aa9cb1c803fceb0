// The worker loop, one pass over all recordings and the status snapshot.

#include <gtest/gtest.h>

#include <thread>

#include "tests/kern/warteschlange/hilfe.hpp"

namespace kern::warteschlange {
namespace {

using ablage::StueckId;
using test::bis;

// Tests either call durchlauf() for one pass on their own thread or hand the queue to starten. In
// the second case they must call anhalten and then join before they end.
class Durchlauf : public test::Schlange {};

TEST(StandText, AlleFelderInIhrerForm) {
  // An unset optional prints as None and a set one as Some(...). The flag unerreichbar is not part
  // of the text.
  EXPECT_EQ(Stand{}.text(),
            "Stand { ausstehend: 0, letzter_fehler: None, naechster_versuch_in: None, angemeldet: false, abgewiesen: {}, "
            "ohne_anmeldung: 0, fertig_codes: {} }");
  Stand s;
  s.ausstehend = 3;
  s.letzter_fehler = "Netz: \"weg\"\n";
  s.naechster_versuch_in = std::chrono::seconds(60);
  s.angemeldet = true;
  // Given out of order: the set prints sorted, with the empty account ahead of the named ones. The
  // map below is sorted by key in the same way, x before y.
  s.abgewiesen = {std::string("b"), std::nullopt, std::string("a")};
  s.ohne_anmeldung = 1;
  s.fertig_codes = {{"y", 400}, {"x", 202}};
  EXPECT_EQ(s.text(),
            "Stand { ausstehend: 3, letzter_fehler: Some(\"Netz: \\\"weg\\\"\\n\"), naechster_versuch_in: Some(60s), "
            "angemeldet: true, abgewiesen: {None, Some(\"a\"), Some(\"b\")}, ohne_anmeldung: 1, "
            "fertig_codes: {\"x\": 202, \"y\": 400} }");
  // From one second up the text is in seconds with a fraction, below that in milliseconds.
  EXPECT_EQ(dauer_text(std::chrono::milliseconds(1500)), "1.5s");
  EXPECT_EQ(dauer_text(std::chrono::milliseconds(4)), "4ms");
}

// A Windows path in an error, an account or a recording id: each backslash doubled, so the text
// reads back as it was.
TEST(StandText, BackslashWirdVerdoppelt) {
  EXPECT_EQ(zitat(R"(C:\x\)"), R"("C:\\x\\")");
  Stand s;
  s.letzter_fehler = R"(C:\x\)";
  s.abgewiesen = {std::string(R"(k\1)")};
  s.fertig_codes = {{R"(a\b)", 202}};
  EXPECT_EQ(s.text(), R"(Stand { ausstehend: 0, letzter_fehler: Some("C:\\x\\"), naechster_versuch_in: None, )"
                      R"(angemeldet: false, abgewiesen: {Some("k\\1")}, ohne_anmeldung: 0, fertig_codes: {"a\\b": 202} })");
}

TEST_F(Durchlauf, AnfangsstandFolgtDemToken) {
  EXPECT_EQ(schlange->stand().text(),
            "Stand { ausstehend: 0, letzter_fehler: None, naechster_versuch_in: None, angemeldet: true, abgewiesen: {}, "
            "ohne_anmeldung: 0, fertig_codes: {} }");
  // The sign-in state is known from the client's token alone, before any pass has run.
  const auto ohne = Warteschlange::neu(ablage, klient(std::nullopt), Dauer(1), Dauer(60), Dauer(5));
  EXPECT_FALSE(ohne->stand().angemeldet);
  EXPECT_FALSE(ohne->zugang(std::nullopt));
  // A client given to neu is filed under the empty account, which is why nullopt finds it.
  EXPECT_TRUE(schlange->zugang(std::nullopt));
}

TEST_F(Durchlauf, OhneTokenGehtNichtsHinaus) {
  aufnahme("a", 1, {{0, "system"}});
  // Both accounts have a client but neither has a token, so the pass ends before the first
  // request.
  schlange->setze_zugaenge({{std::nullopt, klient(std::nullopt)}, {"k", klient(std::nullopt)}});
  EXPECT_EQ(schlange->durchlauf(), Lauf::OhneToken);
  EXPECT_TRUE(netz->anfragen().empty());
  const Stand s = schlange->stand();
  EXPECT_FALSE(s.angemeldet);
  // This counts recordings, ausstehend counts chunks; with one recording of one chunk both are 1.
  EXPECT_EQ(s.ohne_anmeldung, 1u);
  EXPECT_EQ(s.ausstehend, 1u);
  // Waiting would not bring a token, so no retry time is announced.
  EXPECT_EQ(s.naechster_versuch_in, std::nullopt);
}

// Whether the service was reached at all: a test run gives up waiting on this alone.
TEST_F(Durchlauf, UnerreichbarNurNachEinemTransportfehler) {
  // Not yet at the service and without chunks, so the first request of each pass is the creating
  // POST.
  aufnahme("a", 1, {}, false);
  netz->scheitere_auf("POST", "api/v1/aufnahmen", "Verbinden: abgelehnt");
  EXPECT_EQ(schlange->durchlauf(), Lauf::Voruebergehend);
  EXPECT_TRUE(schlange->stand().unerreichbar);
  // A server error is an answer: the service is there.
  netz->antworte_auf("POST", "api/v1/aufnahmen", 503);
  EXPECT_EQ(schlange->durchlauf(), Lauf::Voruebergehend);
  EXPECT_FALSE(schlange->stand().unerreichbar);
  // Fails once more so that the flag is set again and the successful pass below has something to
  // clear.
  netz->scheitere_auf("POST", "api/v1/aufnahmen", "Verbinden: abgelehnt");
  EXPECT_EQ(schlange->durchlauf(), Lauf::Voruebergehend);
  // The id in this reply becomes the server id, and the finish report goes to its path in the same
  // pass.
  netz->antworte_auf("POST", "api/v1/aufnahmen", 201, R"({"id":"s-a","status":"uploading"})");
  netz->antworte_auf("POST", "api/v1/aufnahmen/s-a/fertig", 202);
  EXPECT_EQ(schlange->durchlauf(), Lauf::Ok);
  EXPECT_FALSE(schlange->stand().unerreichbar);
}

// Fails every pass at once: each pass creates the one recording and the service is unreachable.
TEST_F(Durchlauf, RueckzugVerdoppeltBisZumHoechstwertUndWeckenSetztZurueck) {
  aufnahme("a", 1, {}, false);
  netz->immer_scheitern("POST", "api/v1/aufnahmen", "Senden: weg");
  auto faden = Warteschlange::starten(schlange);
  ASSERT_TRUE(faden);
  // Reads the log afresh on each call, as the worker keeps adding lines.
  const auto versuche = [&] { return protokoll.mit("Übertragung: neuer Versuch in "); };
  ASSERT_TRUE(bis([&] { return versuche().size() >= 9; }));
  // Doubling from 1 ms gives 32 after six passes; the next step would be 64 and is held at 60.
  const std::vector<std::string> erwartet = {"1", "2", "4", "8", "16", "32", "60", "60", "60"};
  for (std::size_t i = 0; i < erwartet.size(); ++i)
    EXPECT_EQ(versuche()[i], "Übertragung: neuer Versuch in " + erwartet[i] + " ms") << i;
  // Polled, because the worker goes on with its passes while the test reads the snapshot.
  EXPECT_TRUE(bis([&] { return schlange->stand().naechster_versuch_in == Dauer(60); }));
  EXPECT_EQ(schlange->stand().letzter_fehler, "Netz: Senden: weg");

  // Taken before the wake-up, so that only delays logged after this point are searched for the
  // fresh 1 ms.
  const std::size_t vorher = versuche().size();
  schlange->wecken();
  // A wake-up during a pass is seen before the wait: at most one more long delay, then 1 ms.
  ASSERT_TRUE(bis([&] {
    // One copy per look, so size and lines belong together even if the worker logs in between.
    const auto v = versuche();
    for (std::size_t i = vorher; i < v.size(); ++i)
      if (v[i] == "Übertragung: neuer Versuch in 1 ms") return true;
    return false;
  }));
  const auto v = versuche();
  std::size_t lange = 0;
  // Counts the delays between the wake-up and the restart; a second long one would mean that the
  // wake-up was lost.
  for (std::size_t i = vorher; i < v.size() && v[i] != "Übertragung: neuer Versuch in 1 ms"; ++i) ++lange;
  EXPECT_LE(lange, 1u);

  schlange->anhalten();
  faden->join();
}

// A flaky connection with a backlog: most passes take some chunks before one fails. Those start
// the back-off afresh; only a pass that got nowhere waits longer.
TEST_F(Durchlauf, FortschrittSetztDenRueckzugZurueck) {
  std::vector<StueckId> stuecke;
  for (std::uint32_t nr = 0; nr < 5; ++nr) stuecke.push_back({nr, "system"});
  aufnahme("a", 1, stuecke);
  // Each 503 is used up by one attempt, then the lasting 200 from nimmt_an applies. Chunk 2 is
  // listed twice and so fails in two passes running.
  for (const int nr : {0, 1, 2, 2, 3, 4}) netz->antworte_auf("PUT", stueck_pfad("a", "system", nr), 503);
  nimmt_an("a", stuecke);

  auto faden = Warteschlange::starten(schlange);
  ASSERT_TRUE(faden);
  EXPECT_TRUE(bis([&] { return ablage->hole("a")->fertig_gemeldet; }));
  schlange->anhalten();
  faden->join();
  std::vector<std::string> pausen;
  // The prefix is 30 characters but 31 bytes long, as "Ü" takes two bytes in UTF-8; substr counts
  // bytes.
  for (const std::string& zeile : protokoll.mit("Übertragung: neuer Versuch in ")) pausen.push_back(zeile.substr(31));
  // Pass 4 sends nothing: chunk 2 fails once more.
  EXPECT_EQ(pausen, (std::vector<std::string>{"1 ms", "1 ms", "1 ms", "2 ms", "1 ms", "1 ms"}));
}

TEST_F(Durchlauf, RuhigerTaktOhneRueckzugUndWeckenStartetSofort) {
  // 5 s between quiet passes: only a wake-up can bring the second pass within the test.
  const auto langsam = Warteschlange::neu(ablage, klient("t"), Dauer(1), Dauer(60), Dauer(3'600'000));
  // Has no chunks, so its finish report is the only request of the first pass and marks the pass
  // as seen.
  aufnahme("vorher", 1, {});
  nimmt_an("vorher", {});
  // Scripted before the worker starts, although the recording is added only later.
  nimmt_an("a", {{0, "system"}});
  auto faden = Warteschlange::starten(langsam);
  ASSERT_TRUE(faden);
  // After the first pass the worker waits its hour: the store may be changed without a race.
  ASSERT_TRUE(bis([&] { return langsam->stand().fertig_codes.contains("vorher"); }));
  aufnahme("a", 2, {{0, "system"}});
  langsam->wecken();
  ASSERT_TRUE(bis([&] { return langsam->stand().fertig_codes.contains("a"); }));
  // A quiet wait is not a retry, so no next attempt is shown although the worker is sleeping.
  EXPECT_EQ(langsam->stand().naechster_versuch_in, std::nullopt);
  EXPECT_EQ(netz->anfragen("PUT", "api/v1/aufnahmen/s-a/stuecke/system/0").size(), 1u);
  langsam->anhalten();
  faden->join();
}

TEST_F(Durchlauf, ZweiKontenEinesAbgewiesen) {
  // In order of start: a1 meets the 401, b1 goes through on another account, a2 is skipped because
  // A has been refused by then, and c1 has no client.
  aufnahme("a1", 1, {{0, "system"}}, true, true, "A");
  aufnahme("b1", 2, {{0, "system"}}, true, true, "B");
  aufnahme("a2", 3, {{0, "system"}}, true, true, "A");
  aufnahme("c1", 4, {{0, "system"}}, true, true, "C");  // no client for C
  schlange->setze_zugaenge({{"A", klient("ta")}, {"B", klient("tb")}});
  netz->antworte_auf("PUT", stueck_pfad("a1", "system", 0), 401);
  nimmt_an("b1", {{0, "system"}});

  // One refused account is enough for this result, even though B's recording was finished in the
  // same pass.
  EXPECT_EQ(schlange->durchlauf(), Lauf::OhneToken);
  EXPECT_EQ(protokoll.mit("Übertragung: Token"),
            std::vector<std::string>{"Übertragung: Token von Konto Some(\"A\") abgelehnt, neu anmelden"});
  // One refusal holds for the whole account: its other recording is not tried with the same token.
  EXPECT_TRUE(netz->anfragen("PUT", stueck_pfad("a2", "system", 0)).empty());
  EXPECT_TRUE(ablage->hole("b1")->fertig_gemeldet);
  const Stand s = schlange->stand();
  EXPECT_EQ(s.abgewiesen, std::set<Konto>{"A"});
  EXPECT_FALSE(s.angemeldet);
  EXPECT_EQ(s.letzter_fehler, "Anmeldung abgelaufen");
  EXPECT_EQ(s.ohne_anmeldung, 1u);  // c1: A's client still has its token
  // The chunks of a1, a2 and c1; that of b1 has been sent.
  EXPECT_EQ(s.ausstehend, 3u);

  // New clients clear the refusal; English after a refusal reads "Sign-in expired".
  texte::SPRACHE.store(texte::Sprache::En);
  netz->antworte_auf("PUT", stueck_pfad("a1", "system", 0), 401);
  // Setting the clients is enough to clear the refusal; the two checks below hold before another
  // pass has run.
  schlange->setze_zugaenge({{"A", klient("ta2")}, {"B", klient("tb")}});
  EXPECT_TRUE(schlange->stand().angemeldet);
  EXPECT_TRUE(schlange->stand().abgewiesen.empty());
  // b1 is already reported, so the 401 comes from a1 again, and the message follows the language
  // now set.
  schlange->durchlauf();
  EXPECT_EQ(schlange->stand().letzter_fehler, "Sign-in expired");
}

TEST_F(Durchlauf, FuenfhundertBeendetDenLaufVorDerNaechstenAufnahme) {
  aufnahme("eins", 1, {{0, "system"}, {0, "mic"}});
  aufnahme("zwei", 2, {{0, "system"}});
  // Used up by the first attempt; the second pass then gets the lasting 200 that nimmt_an sets for
  // the same chunk.
  netz->antworte_auf("PUT", stueck_pfad("eins", "mic", 0), 500, R"({"fehler":"kaputt"})");
  nimmt_an("eins", {{0, "system"}, {0, "mic"}});
  nimmt_an("zwei", {{0, "system"}});
  EXPECT_EQ(schlange->durchlauf(), Lauf::Voruebergehend);
  EXPECT_EQ(protokoll.mit("Übertragung: Server"), std::vector<std::string>{"Übertragung: Server 500: kaputt"});
  for (const auto& a : netz->anfragen()) EXPECT_EQ(a.adresse.find("s-zwei"), std::string::npos) << a.adresse;
  // A chunk's file stays until the service has taken it, so the next pass can send it again.
  EXPECT_TRUE(da("eins", "mic-00000.enc"));
  // A 500 counts as passing trouble and does not stop the recording, unlike the 400 in the next
  // test.
  EXPECT_FALSE(ablage->hole("eins")->angehalten);
  const Stand s = schlange->stand();
  EXPECT_EQ(s.letzter_fehler, "Server 500: kaputt");
  EXPECT_TRUE(s.angemeldet);
  // Both chunks of eins and the one of zwei: mic is tried before system, so its failure kept the
  // system chunk back as well.
  EXPECT_EQ(s.ausstehend, 3u);

  // The next pass goes on where this one stopped.
  EXPECT_EQ(schlange->durchlauf(), Lauf::Ok);
  EXPECT_TRUE(ablage->hole("zwei")->fertig_gemeldet);
  // A pass that succeeds clears the message of the one before.
  EXPECT_EQ(schlange->stand().letzter_fehler, std::nullopt);
  EXPECT_EQ(schlange->stand().ausstehend, 0u);
}

TEST_F(Durchlauf, DauerhafterFehlerHaeltNurDieseAufnahmeAn) {
  aufnahme("eins", 1, {{0, "system"}}, false);
  aufnahme("zwei", 2, {{0, "system"}});
  netz->antworte_auf("POST", "api/v1/aufnahmen", 400, R"({"message":"title fehlt"})");
  nimmt_an("zwei", {{0, "system"}});

  // The pass still counts as Ok: the refused recording is set aside and the others go on.
  EXPECT_EQ(schlange->durchlauf(), Lauf::Ok);
  const auto eins = ablage->hole("eins");
  EXPECT_TRUE(eins->angehalten);
  // The stored text has an extra "Server: " in front of the message; the log line below carries
  // the message without it.
  EXPECT_EQ(eins->fehler, "Server: Server 400: title fehlt");
  EXPECT_EQ(protokoll.mit("Übertragung: Aufnahme"),
            std::vector<std::string>{"Übertragung: Aufnahme eins angehalten: Server 400: title fehlt"});
  EXPECT_TRUE(ablage->hole("zwei")->fertig_gemeldet);
  // A stopped recording's chunks still count as pending.
  EXPECT_EQ(schlange->stand().ausstehend, 1u);

  schlange->durchlauf();
  // Still the one POST of the first pass, so a stopped recording is not tried again.
  EXPECT_EQ(netz->anfragen("POST", "api/v1/aufnahmen").size(), 1u);
}

TEST_F(Durchlauf, LangeMeldungImFehlerGekappt) {
  aufnahme("a", 1, {}, false);
  std::string lang;
  // 2000 letters of two bytes each, well beyond the limit and with a cut that could fall inside a
  // letter.
  for (int i = 0; i < 2000; ++i) lang += "ä";
  netz->antworte_auf("POST", "api/v1/aufnahmen", 400, R"({"fehler":")" + lang + "\"}");
  EXPECT_EQ(schlange->durchlauf(), Lauf::Ok);
  const std::string fehler = *ablage->hole("a")->fehler;
  // Taking 1000 leaves the text whole and taking 999 shortens it, so its length is exactly 1000 as
  // utf8::anfang counts, with the prefix and the closing "…" included.
  EXPECT_EQ(utf8::anfang(fehler, 1000).size(), fehler.size());
  EXPECT_LT(utf8::anfang(fehler, 999).size(), fehler.size());
  EXPECT_TRUE(fehler.starts_with("Server: Server 400: ää"));
  EXPECT_TRUE(fehler.ends_with("ää…"));
}

TEST_F(Durchlauf, AeltesteZuerstUndNichtsFuerErledigte) {
  // Added before the older one, so the order of the requests must come from beginn_ms (10 before
  // 20) and not from the order of adding.
  aufnahme("neu", 20, {{0, "system"}});
  aufnahme("alt", 10, {{0, "system"}});
  aufnahme("fertig", 5, {});
  // The oldest of all, yet already reported, so it causes no request.
  ablage->aendern("fertig", [](ablage::Aufnahme& a) { a.fertig_gemeldet = true; });
  aufnahme("laeuft", 30, {}, true, false);  // still recording, nothing pending
  nimmt_an("alt", {{0, "system"}});
  nimmt_an("neu", {{0, "system"}});
  EXPECT_EQ(schlange->durchlauf(), Lauf::Ok);
  std::vector<std::string> adressen;
  // The extra 1 removes the slash between the base address and the path.
  for (const auto& a : netz->anfragen()) adressen.push_back(a.adresse.substr(std::string(test::BASIS).size() + 1));
  // Each recording is completed before the next begins, and its chunks go ahead of its finish
  // report.
  EXPECT_EQ(adressen, (std::vector<std::string>{stueck_pfad("alt", "system", 0), "api/v1/aufnahmen/s-alt/fertig",
                                                stueck_pfad("neu", "system", 0), "api/v1/aufnahmen/s-neu/fertig"}));
}

TEST_F(Durchlauf, ZaehlerOhneImPortalGeloeschte) {
  aufnahme("laeuft", 1, {{0, "system"}, {1, "system"}}, true, false);
  // Its two chunks are still stored but drop out of the count; with them ausstehend would be 3.
  im_portal_geloescht(*ablage, "laeuft");
  aufnahme("offen", 2, {{0, "mic"}}, true, true, "ohne-klient");
  schlange->durchlauf();
  const Stand s = schlange->stand();
  EXPECT_EQ(s.ausstehend, 1u);
  // Only "offen" counts, as its account has no client.
  EXPECT_EQ(s.ohne_anmeldung, 1u);
}

}  // namespace
}  // namespace kern::warteschlange
