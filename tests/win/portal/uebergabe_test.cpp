// The portal's hand-over against the development service: the one-time token bought with the API
// token, the fallback to the plain page without one, and the shell building the address on a
// worker thread.

#include <gtest/gtest.h>
#include <windows.h>

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <mutex>

#include "kern/anmeldung/tokenablage.hpp"
#include "kern/konten/konten.hpp"
#include "kern/portal/uebergabe.hpp"
#include "kern/protokoll.hpp"
#include "tests/gemeinsam/temp_ordner.hpp"
#include "tests/gemeinsam/warten.hpp"
#include "tests/win/app/schale.hpp"
#include "tests/win/dienst.hpp"
#include "tests/win/protokoll.hpp"
#include "win/anmeldedaten.hpp"
#include "win/app/app.hpp"

namespace {

// Checks the hand-over address at two levels against one service, whose control requests issue API
// tokens, plan faults and list what it received. The first fixture calls portal_adresse directly
// and reads address, request list and log. The second runs the shell: portal_laden has the address
// built on a worker thread, and the result comes back through the queue NACHRICHTEN. There the
// account and its token must be stored before the shell starts, and a result counts only while its
// account is still the active one.
constexpr std::string_view EINMAL_PFAD = "/api/auth/one-time-token/generate";

class Uebergabe : public test::Dienst {
 protected:
  void SetUp() override {
    test::Dienst::SetUp();
    // A skip in the base SetUp leaves only that function, so it has to be asked for here before
    // going on.
    if (IsSkipped()) return;
    // The log path is shared by the whole process, so it is changed only under its lock.
    std::lock_guard lock(kern::protokoll::DATEI.sperre);
    kern::protokoll::DATEI.pfad = log.pfad() / "protokoll.log";
  }
  void TearDown() override {
    std::lock_guard lock(kern::protokoll::DATEI.sperre);
    // Resets the path while the temporary folder still exists: log is destroyed only after
    // TearDown, and later tests must not write there.
    kern::protokoll::DATEI.pfad.reset();
  }

  std::string token() { return steuern("POST", "token", {{"nutzer", "nutzer-1"}}).value("token", ""); }
  // std::nullopt stands for a client that is not signed in.
  kern::schnittstelle::Schnittstelle klient(std::optional<std::string> t) {
    return kern::schnittstelle::Schnittstelle::neu(basis, std::move(t), test::transport());
  }
  std::vector<std::string> pfade() {
    std::vector<std::string> liste;
    const auto empfangen = steuern("GET", "empfangen");
    for (const auto& e : empfangen["anfragen"]) liste.push_back(e.value("pfad", ""));
    return liste;
  }
  // Compares whole paths, so a request to a longer path with the same beginning is not counted.
  long anfragen_an(std::string_view pfad) {
    const auto liste = pfade();
    return std::count(liste.begin(), liste.end(), pfad);
  }

  test::TempOrdner log;
};

TEST_F(Uebergabe, MitTokenMeldetDieUebergabeDasZielAn) {
  const std::string t = token();
  ASSERT_FALSE(t.empty());
  const std::string adresse = kern::portal::portal_adresse(klient(t), "/einstellungen#kalender");
  const std::string vorn = basis + "/api/v1/web-uebergabe?t=";
  // Has to hold before the address is cut below: the part after basis is sent as the request path,
  // beginning with "/api/v1/web-uebergabe?t=".
  ASSERT_TRUE(adresse.starts_with(vorn)) << adresse;
  // The target is percent-encoded, "/" as %2F and "#" as %23. A bare "#" would begin a fragment,
  // which browsers do not send to the server.
  EXPECT_TRUE(adresse.ends_with("&ziel=%2Feinstellungen%23kalender")) << adresse;
  EXPECT_EQ(anfragen_an(EINMAL_PFAD), 1) << testing::PrintToString(pfade());
  EXPECT_FALSE(test::zeile_mit(log.pfad(), "Einmal-Token für das Portal: "));

  // The service takes the one-time token once.
  const auto erste = senden("GET", adresse.substr(basis.size()));
  ASSERT_TRUE(erste) << erste.error();
  // Only a refusal is ruled out; which status a successful hand-over has is left open.
  EXPECT_NE(erste->status, 403);
  const auto zweite = senden("GET", adresse.substr(basis.size()));
  ASSERT_TRUE(zweite) << zweite.error();
  EXPECT_EQ(zweite->status, 403);
}

TEST_F(Uebergabe, OhneTokenKeineAnfrage) {
  // Without a token the wanted target is dropped as well: "einstellungen" does not appear, only
  // the start page remains.
  EXPECT_EQ(kern::portal::portal_adresse(klient(std::nullopt), "einstellungen"), basis + "/");
  EXPECT_EQ(anfragen_an(EINMAL_PFAD), 0);
}

TEST_F(Uebergabe, AbgewiesenOderGestoertGibtDieSeiteOhneUebergabe) {
  // A rejected token must not leave the portal without an address; the reason goes to the log
  // alone.
  EXPECT_EQ(kern::portal::portal_adresse(klient("kein-token"), "/"), basis + "/");
  EXPECT_TRUE(test::zeile_mit(log.pfad(), "Einmal-Token für das Portal: nicht angemeldet"));

  const std::string t = token();
  // The fault is planned for this one path, with a valid token, so the failure differs from the
  // rejection above.
  steuern("POST", "fehler", {{"pfad", std::string(EINMAL_PFAD)}, {"art", "status"}, {"status", 503}});
  // Browsers read a target with two leading slashes as another host. The address must still be the
  // service's own start page.
  EXPECT_EQ(kern::portal::portal_adresse(klient(t), "//fremd.example/"), basis + "/");
  EXPECT_TRUE(test::zeile_mit(log.pfad(), "Einmal-Token für das Portal: Server 503: geplanter Fehler"));
}

// The shell with an account of the development service signed in.
class UebergabeSchale : public test::Schale {
 protected:
  void SetUp() override {
    const auto adresse = test::dienst_adresse();
    if (!adresse) GTEST_SKIP() << "TANDOREL_TESTDIENST is not set: ctest starts the development service";
    // Set before the base SetUp, because vorbereiten needs it to reach the service.
    basis = *adresse;
    test::Schale::SetUp();
  }
  void vorbereiten() override {
    const auto antwort = test::transport()->senden("POST", basis + "/_steuerung/token", {{"Content-Type", "application/json"}},
                                                   kern::utf8::bytes(R"({"nutzer": "nutzer-1"})"));
    ASSERT_TRUE(antwort && antwort->status == 200);
    const std::string token = kern::json::lies(test::als_text(antwort->koerper)).value("token", "");
    // The account is built from the service's own answer, so its id fits the user to whom the
    // token belongs.
    const auto ich = kern::schnittstelle::Schnittstelle::neu(basis, token, test::transport()).ich();
    ASSERT_TRUE(ich) << ich.error().text();
    const auto konto = kern::konten::Konto::aus_ich(basis, *ich);
    kern::konten::Konten konten;
    konten.datei = datei("konten.json");
    konten.konten = {konto};
    konten.aktiv = konto.id;
    konten.sichern();
    // Stored under the name derived from the account id, by which the token is found again.
    ASSERT_TRUE(win::anmeldedaten::Anmeldespeicher().schreibe(kern::anmeldung::konto_name(konto.id), token));
  }

  // The next hand-over result in the queue, with whatever else arrived before it dropped.
  std::optional<win::app::nachricht::Portal> portal_nachricht() {
    std::optional<win::app::nachricht::Portal> gefunden;
    test::bis([&] {
      // The lock is taken anew for each look and released between them, so the worker can add its
      // message. The loop stops at the first match and leaves later messages in the queue.
      std::lock_guard lock(win::app::NACHRICHTEN.sperre);
      auto& schlange = win::app::NACHRICHTEN.schlange;
      while (!schlange.empty() && !gefunden) {
        if (auto* p = std::get_if<win::app::nachricht::Portal>(&schlange.front())) gefunden = std::move(*p);
        schlange.pop_front();
      }
      return gefunden.has_value();
    });
    return gefunden;
  }

  std::string basis;
};

// Switched from account A to B while A's one-time token is slow to come: A's address arrives last
// and must not sign the web app in as A.
TEST_F(UebergabeSchale, SpaeteUebergabeEinesAnderenKontosWirdVerworfen) {
  const auto steuern = [&](std::string_view pfad, std::string_view koerper) {
    const auto antwort = test::transport()->senden("POST", basis + "/_steuerung/" + std::string(pfad),
                                                   {{"Content-Type", "application/json"}}, kern::utf8::bytes(koerper));
    EXPECT_TRUE(antwort && antwort->status == 200) << pfad;
    return antwort ? kern::json::lies(test::als_text(antwort->koerper)) : kern::json::Wert();
  };
  steuern("nutzer", R"({"id": "nutzer-2", "name": "Bea", "email": "bea@example.org"})");
  const std::string token_b = steuern("token", R"({"nutzer": "nutzer-2"})").value("token", "");
  const auto ich = kern::schnittstelle::Schnittstelle::neu(basis, token_b, test::transport()).ich();
  ASSERT_TRUE(ich) << ich.error().text();
  const auto b = kern::konten::Konto::aus_ich(basis, *ich);
  // B's token has to be stored before the switch, or its hand-over would have nothing to buy the
  // one-time token with.
  ASSERT_TRUE(win::anmeldedaten::Anmeldespeicher().schreibe(kern::anmeldung::konto_name(b.id), token_b));
  // A copy, since the switch below changes the active account.
  const std::string a = *app().konten.aktiv;
  ASSERT_NE(a, b.id);

  // The doubled braces are fmt's way of writing single ones, so the service receives a plain JSON
  // object with a delay of 2 seconds.
  steuern("fehler", fmt::format(R"({{"pfad": "{}", "art": "langsam", "sekunden": 2}})", EINMAL_PFAD));
  // Started while A is active. The next step switches and loads again, so A's result meets a shell
  // that has moved on.
  mit([](auto& app) { app.portal_laden("/", false); });
  mit([&](auto& app) {
    app.konten.eintragen(b);
    ASSERT_TRUE(app.konten.wechseln(b.id));
    app.portal_laden("/", false);
  });
  const std::string verworfen = "Übergabe an das Portal verworfen: ";
  // Pumping is needed because the result is judged when its message is handled. The limit of 15
  // seconds leaves ample room for the planned 2.
  ASSERT_TRUE(test::pumpen_bis([&] { return test::im_protokoll(daten.pfad(), verworfen + "für Konto " + a); }, std::chrono::seconds(15)));
  long anzahl = 0;
  // Each match adds one. A total of 1 means that only A's address was dropped and B's was not.
  for (const auto& zeile : test::protokoll(daten.pfad())) anzahl += zeile.starts_with(verworfen);
  EXPECT_EQ(anzahl, 1);
}

TEST_F(UebergabeSchale, KalenderlinkKommtMitUebergabeAusDemFaden) {
  mit([](auto& a) { a.portal_laden("/einstellungen#kalender", true); });
  // Takes the message straight from the queue, so the address can be read as the worker delivered
  // it.
  const auto n = portal_nachricht();
  ASSERT_TRUE(n);
  // The second argument of portal_laden travels with the result through the worker.
  EXPECT_TRUE(n->draussen);
  EXPECT_TRUE(n->ziel.starts_with(basis + "/api/v1/web-uebergabe?t=")) << n->ziel;
  EXPECT_TRUE(n->ziel.ends_with("&ziel=%2Feinstellungen%23kalender")) << n->ziel;
}

}  // namespace
