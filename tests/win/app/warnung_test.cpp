// A recording that records nothing, as the tray shows it: a microphone that delivers only digital
// silence, and a data folder on a file system that fills up.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "tests/win/app/schale.hpp"
#include "tests/win/aufnahme.hpp"
#include "tests/win/tonserver.hpp"
#include "win/mikrofon.hpp"

namespace {

using namespace std::chrono_literals;
using test::pumpen_bis;

// Log lines of the data folder that begin so.
std::size_t zeilen_mit(const std::filesystem::path& ordner, std::string_view anfang) {
  std::ifstream datei(ordner / "protokoll.log", std::ios::binary);
  std::size_t n = 0;
  for (std::string z; std::getline(datei, z);)
    if (z.size() > 25 && std::string_view(z).substr(25).starts_with(anfang)) ++n;
  return n;
}

// The shell with the sound server, the microphone choice restored afterwards.
class SchaleWarnung : public test::Schale {
 protected:
  void SetUp() override {
    if (auto grund = test::ohne_tonserver()) GTEST_SKIP() << *grund;
    {
      std::lock_guard lock(win::mikrofon::WAHL.sperre);
      wahl_vorher_ = win::mikrofon::WAHL.wert;
    }
    Schale::SetUp();
  }
  void TearDown() override {
    Schale::TearDown();
    win::mikrofon::setze_wahl(wahl_vorher_);
  }

  // Records from the null sink's monitor, which delivers exact zeros while nothing plays.
  void still_aufnehmen() {
    const auto monitor = test::geraet_namens("Monitor of");
    ASSERT_TRUE(monitor) << "kein Monitor der Nullsenke";
    mit([&](win::app::App& a) {
      a.mikrofon_waehlen(monitor->id);
      ASSERT_TRUE(a.aufnahme_starten("Still"));
    });
  }
  bool im_tipp(const wchar_t* text) { return app().tipp.find(text) != std::wstring::npos; }
  void beenden() {
    mit([](win::app::App& a) { a.aufnahme_beenden(); });
    ASSERT_TRUE(pumpen_bis([&] { return !app().abschluss_laeuft; }));
  }

 private:
  std::string wahl_vorher_;
};

TEST_F(SchaleWarnung, StillesMikrofonNachDreissigSekundenImTippUndEinmalImProtokoll) {
  still_aufnehmen();
  test::pumpen_fuer(3s);
  EXPECT_FALSE(im_tipp(L"Mikrofon liefert nur Stille")) << win::text::schmal(app().tipp);
  // 30 s of active time; generous for a loaded machine.
  ASSERT_TRUE(pumpen_bis([&] { return im_tipp(L"Mikrofon liefert nur Stille"); }, 120s))
      << win::text::schmal(app().tipp);
  // The status stays the first line, the warning follows on a line of its own.
  EXPECT_TRUE(app().tipp.starts_with(L"Tandorel: Nimmt auf, 00:")) << win::text::schmal(app().tipp);
  EXPECT_NE(app().tipp.find(L"\nMikrofon liefert nur Stille"), std::wstring::npos);
  test::pumpen_fuer(3s);
  EXPECT_TRUE(im_tipp(L"Mikrofon liefert nur Stille"));
  EXPECT_EQ(zeilen_mit(daten.pfad(), "Warnung: Mikrofon liefert seit 30 s nur Nullen"), 1u);
  beenden();
  EXPECT_EQ(app().tipp, L"Tandorel: Nicht angemeldet");
  EXPECT_EQ(zeilen_mit(daten.pfad(), "Warnung: Mikrofon liefert seit 30 s nur Nullen"), 1u);
}

// The data folder on a tmpfs of 256 KiB, mounted by the host's command runner; skips where the
// runner may not mount.
class SchaleVollePlatte : public SchaleWarnung {
 protected:
  void vorbereiten() override {
    const std::string ordner = test::tonserver_ordner();
    if (ordner.empty()) return;
    host_pfad_ = ordner + "/klein";
    const auto e = test::host(fmt::format("mkdir -p '{0}' && mount -t tmpfs -o size=256k tandorel-klein '{0}'", host_pfad_));
    if (!e || e->code != 0) {
      host_pfad_.clear();
      return;
    }
    gemountet_ = true;
    umgebung_.emplace(L"TANDOREL_DATEN", test::unter_wine(host_pfad_));
  }
  void SetUp() override {
    if (auto grund = test::ohne_tonserver()) GTEST_SKIP() << *grund;
    SchaleWarnung::SetUp();
    if (!gemountet_) GTEST_SKIP() << "kein kleines Dateisystem einzuhängen (mount als Nutzer des Tests verweigert)";
  }
  void TearDown() override {
    SchaleWarnung::TearDown();
    umgebung_.reset();
    if (gemountet_) (void)test::host(fmt::format("umount -l '{0}'; rmdir '{0}'", host_pfad_));
  }

  std::string host_pfad_;
  bool gemountet_ = false;
  std::optional<test::Umgebung> umgebung_;
};

TEST_F(SchaleVollePlatte, VollePlatteZeigtNichtGespeichertBeimErstenVerlorenenStueck) {
  still_aufnehmen();
  test::pumpen_fuer(1s);
  // Fill the file system to the last block.
  ASSERT_TRUE(test::host(fmt::format("dd if=/dev/zero of='{}/fuell' bs=4k 2>/dev/null; true", host_pfad_)));
  // The first chunk closes at 30 s and cannot be written.
  ASSERT_TRUE(pumpen_bis([&] { return im_tipp(L"Aufnahme wird nicht gespeichert: "); }, 120s))
      << win::text::schmal(app().tipp);
  // The worst cause comes first, right below the status.
  EXPECT_NE(app().tipp.find(L"\nAufnahme wird nicht gespeichert: "), std::wstring::npos);
  EXPECT_FALSE(app().ablage->alle().empty());
  for (const auto& a : app().ablage->alle()) EXPECT_TRUE(a.hashes.empty());
  (void)test::host(fmt::format("rm -f '{}/fuell'", host_pfad_));
  beenden();
}

}  // namespace
