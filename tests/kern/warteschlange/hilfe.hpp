/*
 * Sets up what a queue test needs without a real network: a store in a temporary folder, a
 * scripted service that records requests, and a queue whose timings are a few milliseconds. A test
 * adds recordings with aufnahme(), which also writes their encrypted chunk files, then scripts
 * replies on netz and runs the queue. Clients made by klient() share the one netz, so requests of
 * different accounts end up in a single log. Server ids are derived as "s-" plus the local id, and
 * the path helpers rely on that.
 */
#pragma once
// A store with recordings and chunk files, a scripted service and a queue over both, for the
// queue's tests.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "kern/ablage/ablage.hpp"
#include "kern/ablage/datei.hpp"
#include "kern/schnittstelle/schnittstelle.hpp"
#include "kern/texte.hpp"
#include "kern/utf8.hpp"
#include "kern/warteschlange/warteschlange.hpp"
#include "tests/gemeinsam/attrappen.hpp"
#include "tests/gemeinsam/netz_attrappe.hpp"
#include "tests/gemeinsam/protokoll_mitschnitt.hpp"
#include "tests/gemeinsam/temp_ordner.hpp"
#include "tests/gemeinsam/warten.hpp"

namespace test {

inline constexpr const char* BASIS = "http://dienst.test";

class Schlange : public ::testing::Test {
 protected:
  void SetUp() override {
    // The language is global to the process and the expected messages are German, so it is set
    // before each test and put back in TearDown after a test that switched it.
    kern::texte::SPRACHE.store(kern::texte::Sprache::De);
    ablage = *kern::ablage::Ablage::oeffnen(ordner.pfad(), std::make_shared<ProbeTresor>());
    netz = std::make_shared<NetzAttrappe>();
    // The durations are the first retry delay, its upper limit and the wait between quiet passes.
    // The clock lambda reads uhr_ms through this, so a worker must be joined before the fixture
    // goes.
    schlange = kern::warteschlange::Warteschlange::neu(
        ablage, klient("t"), std::chrono::milliseconds(1), std::chrono::milliseconds(60), std::chrono::milliseconds(5),
        [this] { return kern::warteschlange::Zeitpunkt{} + std::chrono::milliseconds(uhr_ms.load()); });
  }
  void TearDown() override { kern::texte::SPRACHE.store(kern::texte::Sprache::De); }

  kern::schnittstelle::Schnittstelle klient(std::optional<std::string> token) {
    return kern::schnittstelle::Schnittstelle::neu(BASIS, std::move(token), netz);
  }

  // A recording of tracks "system" and "mic" with the given chunks stored as the writer does.
  kern::ablage::Aufnahme aufnahme(const std::string& id, std::uint64_t beginn_ms,
                                  std::vector<kern::ablage::StueckId> stuecke = {},
                                  bool beim_server = true, bool lokal_fertig = true, std::optional<std::string> konto = std::nullopt) {
    kern::ablage::Aufnahme a;
    a.id = id;
    a.titel = "Titel " + id;
    a.beginn_ms = beginn_ms;
    a.beginn = "2025-03-07T09:15:00.000Z";
    a.spuren = {"system", "mic"};
    // Without a server id the queue first has to create the recording with a POST.
    if (beim_server) a.server_id = "s-" + id;
    a.lokal_fertig = lokal_fertig;
    a.konto = std::move(konto);
    // The count is the highest number plus one, not the number of chunks given: 0 and 1 give 2,
    // and 3 alone gives 4.
    for (const auto& k : stuecke) a.stuecke[k.spur] = std::max(a.stuecke[k.spur], k.nr + 1);
    EXPECT_TRUE(ablage->hinzufuegen(a));
    for (const auto& k : stuecke) ablegen(id, k);
    return a;
  }

  // The chunk's plain content: "<id> <track> <number>".
  static std::string inhalt(const std::string& id, const kern::ablage::StueckId& k) {
    return id + " " + k.spur + " " + std::to_string(k.nr);
  }

  // A non-empty kontext seals the chunk under a context other than the one derived from its id,
  // track and number.
  void ablegen(const std::string& id, const kern::ablage::StueckId& k, std::string_view kontext = {}) {
    const std::string klar = inhalt(id, k);
    const auto geheim = ablage->tresor().verschluesseln(kern::utf8::bytes(klar),
                                                        kontext.empty() ? kern::ablage::tresor_kontext(id, k) : kontext);
    ASSERT_TRUE(geheim);
    const auto ordner_a = ablage->aufnahme_ordner(id);
    std::filesystem::create_directories(*ordner_a);
    ASSERT_TRUE(kern::ablage::atomar_schreiben(*ordner_a / kern::utf8::pfad(k.dateiname()), *geheim));
  }

  bool da(const std::string& id, const std::string& name) const {
    return std::filesystem::exists(*ablage->aufnahme_ordner(id) / name);
  }

  static std::string stueck_pfad(const std::string& id, const char* spur, int nr) {
    return "api/v1/aufnahmen/s-" + id + "/stuecke/" + spur + "/" + std::to_string(nr);
  }
  static std::string fertig_pfad(const std::string& id) { return "api/v1/aufnahmen/s-" + id + "/fertig"; }

  // The service takes these chunks of the recording whenever they come, and its finish report.
  void nimmt_an(const std::string& id, const std::vector<kern::ablage::StueckId>& stuecke) {
    // One-off replies queued for the same path are used up first, so a test can script a failure
    // and still call this for the attempts after it.
    for (const auto& k : stuecke) netz->immer("PUT", stueck_pfad(id, k.spur.c_str(), static_cast<int>(k.nr)), 200);
    netz->immer("POST", fertig_pfad(id), 202);
  }

  // The queue's clock; only the test moves it.
  std::atomic<std::int64_t> uhr_ms{0};
  void vorstellen(std::chrono::milliseconds dauer) { uhr_ms += dauer.count(); }

  // Members are destroyed in reverse order: queue, service and store are let go before the log
  // capture and the folder.
  TempOrdner ordner;
  Protokollmitschnitt protokoll;
  std::shared_ptr<kern::ablage::Ablage> ablage;
  std::shared_ptr<NetzAttrappe> netz;
  std::shared_ptr<kern::warteschlange::Warteschlange> schlange;
};

}  // namespace test
