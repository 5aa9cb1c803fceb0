/*
 * Checks the polling that asks the service how far reported recordings have been processed and
 * saves the answer in their records. A test first puts records into the store and replies into the
 * fake network, then runs one round of status_abfragen and compares the requests sent with the
 * status kept. The status is read both from the open store and from the file on disk, since an
 * answer has to survive a restart. Several tests run many rounds on one store and remove each
 * record afterwards, because a leftover one that is not final would be asked about again.
 */
#include "kern/warteschlange/status.hpp"

#include "tests/kern/warteschlange/hilfe.hpp"

namespace test {
namespace {

namespace ablage = kern::ablage;
using kern::warteschlange::status_abfragen;

// Builds records that are due for polling and reads back what a round asked and saved.
class Status : public Schlange {
 protected:
  // A recording reported finished, with its server id "s-<id>".
  void gemeldet(const std::string& id, std::uint64_t beginn_ms, std::optional<std::string> status = "queued",
                std::optional<std::string> konto = std::nullopt) {
    aufnahme(id, beginn_ms, {}, true, true, std::move(konto));
    ablage->aendern(id, [&](ablage::Aufnahme& a) {
      a.fertig_gemeldet = true;
      a.server_status = status;
    });
  }
  // The request names the recording by its server id, not by its local one.
  static std::string pfad(const std::string& id) { return "api/v1/aufnahmen/s-" + id; }
  // Paths of the GET requests, in order.
  std::vector<std::string> gefragt() const {
    std::vector<std::string> liste;
    for (const auto& a : netz->anfragen()) {
      // A non-fatal check, because the fatal kind cannot be used in a function that returns a
      // value.
      EXPECT_EQ(a.methode, "GET");
      // Cuts the base address and the slash after it, so that the rest compares directly with
      // pfad().
      liste.push_back(a.adresse.substr(std::string_view(BASIS).size() + 1));
    }
    return liste;
  }
  // The record has to exist, as the result is used without a check.
  std::optional<std::string> status(const std::string& id) const { return ablage->hole(id)->server_status; }
  // As a fresh start reads it from the record's file.
  std::optional<std::string> status_in_der_datei(const std::string& id) const {
    // Opens a second store on the same folder, so nothing held in memory by the first can hide a
    // missing save. If opening fails, value() throws and the test fails.
    return ablage::Ablage::oeffnen(ordner.pfad(), std::make_shared<ProbeTresor>()).value()->hole(id)->server_status;
  }
};

TEST_F(Status, NurDieFuenfNeuestenNeuesteZuerst) {
  for (int i = 1; i <= 7; ++i) {
    const std::string id = "a" + std::to_string(i);
    gemeldet(id, i);
    // The start times rise with the number, so a7 is the newest and a3 the fifth. The two oldest
    // get no reply, as no request for them is expected.
    if (i >= 3) netz->antworte_auf("GET", pfad(id), 200, R"({"status": "transcribing"})");
  }
  status_abfragen(*ablage, *schlange);
  EXPECT_EQ(gefragt(), (std::vector<std::string>{pfad("a7"), pfad("a6"), pfad("a5"), pfad("a4"), pfad("a3")}));
  for (const char* id : {"a7", "a3"}) EXPECT_EQ(status(id), "transcribing") << id;
  // The sixth-newest stays "queued" and is never asked about.
  EXPECT_EQ(status("a2"), "queued");
  EXPECT_EQ(status("a1"), "queued");
  // The status reaches the file, and polling logs nothing.
  EXPECT_EQ(status_in_der_datei("a3"), "transcribing");
  EXPECT_TRUE(protokoll.zeilen().empty());
}

TEST_F(Status, WerNichtGefragtWird) {
  gemeldet("fertig", 1, "ready");
  gemeldet("gescheitert", 2, "failed");
  // The server id alone is not enough: this one is still to be reported finished.
  aufnahme("laeuft", 3, {}, true, false);     // not reported yet
  aufnahme("ohne_id", 4, {}, false, true);
  // Marked as reported but without a server id, so there is no address to ask at.
  ablage->aendern("ohne_id", [](ablage::Aufnahme& a) { a.fertig_gemeldet = true; });
  gemeldet("gross", 5, "Ready");               // only the exact texts are final
  netz->antworte_auf("GET", pfad("gross"), 200, R"({"status": "ready"})");
  status_abfragen(*ablage, *schlange);
  EXPECT_EQ(gefragt(), std::vector<std::string>{pfad("gross")});
  EXPECT_EQ(status("gross"), "ready");

  // Final now: the next round asks nothing.
  status_abfragen(*ablage, *schlange);
  EXPECT_EQ(netz->anfragen().size(), 1u);
}

TEST_F(Status, NurEinTextInEinerAntwort200ZaehltSonstBleibtEsBeimAlten) {
  // The records start as "queued", so that value in the last column means the answer changed
  // nothing. The 500 and 401 rows carry a usable text to show that the HTTP status is looked at
  // first.
  struct Fall {
    const char* was;
    std::uint16_t status;  // 0: the transport fails
    const char* koerper;
    const char* erwartet;
  } faelle[] = {
      {"a text", 200, R"({"status": "processing"})", "processing"},
      {"the same text again", 200, R"({"status": "queued"})", "queued"},
      {"a number", 200, R"({"status": 3})", "queued"},
      {"no status", 200, R"({"state": "ready"})", "queued"},
      {"not JSON", 200, "ready", "queued"},
      {"another status", 500, R"({"status": "ready"})", "queued"},
      {"token refused", 401, R"({"status": "ready"})", "queued"},
      {"transport", 0, "", "queued"},
  };
  int i = 0;
  for (const auto& f : faelle) {
    const std::string id = "f" + std::to_string(i);
    gemeldet(id, 1000 + i++);
    if (f.status) {
      netz->antworte_auf("GET", pfad(id), f.status, f.koerper);
    } else {
      netz->scheitere_auf("GET", pfad(id), "Senden: weg");
    }
    status_abfragen(*ablage, *schlange);
    EXPECT_EQ(status(id), f.erwartet) << f.was;
    // Without this the next round would ask about the old record as well, and the total below, one
    // request for each case, would not hold.
    ablage->entfernen(id);
  }
  EXPECT_EQ(netz->anfragen().size(), std::size(faelle));
  EXPECT_TRUE(protokoll.zeilen().empty());
}

// The record is saved with every later change, and the status is asked for every 20 s: a long one
// is cut, never inside a character.
TEST_F(Status, LangerStatusGekappt) {
  const std::string emoji = "\U0001F600";
  struct Fall {
    const char* was;
    // The limit is 100 characters, not bytes: 99 letters and three ü keep one ü, which makes 101
    // bytes, and 101 emoji keep 100, which makes 400 bytes. A text of exactly 100 stays whole.
    std::string status, erwartet;
  } faelle[] = {
      {"60,000 bytes", std::string(60'000, 'x'), std::string(100, 'x')},
      {"two-byte characters", std::string(99, 'a') + "\u00fc\u00fc\u00fc", std::string(99, 'a') + "\u00fc"},
      {"four-byte characters", [&] { std::string t; for (int i = 0; i < 101; ++i) t += emoji; return t; }(),
       [&] { std::string t; for (int i = 0; i < 100; ++i) t += emoji; return t; }()},
      {"exactly 100", std::string(100, 'y'), std::string(100, 'y')},
  };
  int i = 0;
  for (const auto& f : faelle) {
    const std::string id = "l" + std::to_string(i);
    gemeldet(id, 2000 + i++);
    netz->antworte_auf("GET", pfad(id), 200, kern::json::kompakt({{"status", f.status}}));
    status_abfragen(*ablage, *schlange);
    EXPECT_EQ(status(id), f.erwartet) << f.was;
    EXPECT_EQ(status_in_der_datei(id), f.erwartet) << f.was;
    ablage->entfernen(id);
  }
}

TEST_F(Status, GleicherStatusSchreibtNichts) {
  gemeldet("a", 1, "transcribing");
  const auto datei = *ablage->aufnahme_ordner("a") / "aufnahme.json";
  // Changed behind the store's back: a save would bring the old title back.
  auto a = *ablage->hole("a");
  a.titel = "von Hand";
  // Only the file gets the new title; the open store still holds the old one and would write it
  // with any save.
  ASSERT_TRUE(kern::ablage::atomar_schreiben(datei, a.als_datei()));
  netz->antworte_auf("GET", pfad("a"), 200, R"({"status": "transcribing"})");
  status_abfragen(*ablage, *schlange);
  // Reads the file directly, as asking the store would return its own copy with the old title.
  EXPECT_EQ(kern::ablage::Aufnahme::aus_json(kern::json::lies(*kern::ablage::ganz_lesen(datei)))->titel, "von Hand");
}

TEST_F(Status, OhneKlientMitTokenUebergangen) {
  // k1 has a client with a token, k2 a client without one, and k3 no client at all.
  kern::warteschlange::Zugaenge zugaenge;
  zugaenge.emplace("k1", klient("t1"));
  zugaenge.emplace("k2", klient(std::nullopt));
  schlange->setze_zugaenge(std::move(zugaenge));
  gemeldet("mit", 1, "queued", "k1");
  gemeldet("ohne_token", 2, "queued", "k2");
  gemeldet("abgemeldet", 3, "queued", "k3");
  gemeldet("ohne_konto", 4, "queued");
  netz->antworte_auf("GET", pfad("mit"), 200, R"({"status": "ready"})");
  status_abfragen(*ablage, *schlange);
  EXPECT_EQ(gefragt(), std::vector<std::string>{pfad("mit")});
  // The full header list is compared: the request carries the token of the recording's own account
  // and nothing else.
  EXPECT_EQ(netz->anfragen()[0].kopf, (kern::netz::Kopfzeilen{{"Authorization", "Bearer t1"}}));
  EXPECT_EQ(status("mit"), "ready");
  EXPECT_EQ(status("ohne_token"), "queued");
}

// A continuation reopens the recording while its status request runs: the old answer must not
// mark the recording processed while it records again.
TEST_F(Status, AntwortNachEinerFortsetzungUeberschreibtNichts) {
  struct Fall {
    const char* id;
    std::function<void(ablage::Aufnahme&)> inzwischen;
    std::optional<std::string> erwartet;
  };
  // The first row undoes the report, the second keeps it but changes the server id, so the answer
  // belongs to an id the record no longer has. The last one goes through the same change call
  // without altering anything and shows that the answer is otherwise saved.
  const std::vector<Fall> faelle = {
      {"fortgesetzt",
       [](ablage::Aufnahme& a) {
         a.fertig_gemeldet = false;
         a.lokal_fertig = false;
         a.server_status = "uploading";
       },
       "uploading"},
      // Reported again under another server id in the meantime.
      {"neue_id", [](ablage::Aufnahme& a) { a.server_id = "s-anders"; }, "queued"},
      {"unveraendert", [](ablage::Aufnahme&) {}, "ready"},
  };
  for (const auto& f : faelle) {
    gemeldet(f.id, 1);
    netz->antworte_auf("GET", pfad(f.id), 200, R"({"status": "ready"})");
    // The observer is called during the request, so the change falls after the recording was
    // picked and before its answer is saved.
    netz->beobachte([&](const NetzAttrappe::Anfrage&) { ablage->aendern(f.id, f.inzwischen); });
    status_abfragen(*ablage, *schlange);
    EXPECT_EQ(status(f.id), f.erwartet) << f.id;
    EXPECT_EQ(status_in_der_datei(f.id), f.erwartet) << f.id;
    // The observer refers to this round's case and would change the wrong record if it stayed set.
    netz->beobachte(nullptr);
    ablage->entfernen(f.id);
  }
}

TEST_F(Status, DatensatzWahrendDerAnfrageEntfernt) {
  gemeldet("weg", 1);
  netz->antworte_auf("GET", pfad("weg"), 200, R"({"status": "ready"})");
  netz->beobachte([&](const NetzAttrappe::Anfrage&) { ablage->entfernen("weg"); });
  status_abfragen(*ablage, *schlange);
  EXPECT_FALSE(ablage->hole("weg"));
  // Saving the late answer must not bring back the folder of the removed recording.
  EXPECT_FALSE(std::filesystem::exists(*ablage->aufnahme_ordner("weg")));
}

}  // namespace
}  // namespace test
