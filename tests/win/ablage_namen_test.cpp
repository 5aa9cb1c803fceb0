// Record ids that Windows reads as another name, where that aliasing is real: a trailing dot is
// dropped, so "abc." is the folder "abc", and "..." is the "aufnahmen" folder itself.

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kern/ablage/ablage.hpp"
#include "tests/gemeinsam/attrappen.hpp"
#include "tests/gemeinsam/datei.hpp"
#include "tests/gemeinsam/protokoll_mitschnitt.hpp"
#include "tests/gemeinsam/temp_ordner.hpp"
#include "tests/gemeinsam/warten.hpp"
#include "win/gemeinsam/griff.hpp"

namespace {

namespace fs = std::filesystem;
using kern::ablage::Ablage;
using kern::ablage::Aufnahme;

// Folders made under their exact names with the "\\?\" form, which passes a name on unchanged as a
// hand or another program could. Removed the same way: a plain path to "..." is its parent again,
// and removing that would never end.
class RoheOrdner {
 public:
  explicit RoheOrdner(const fs::path& aufnahmen) : aufnahmen_(fs::absolute(aufnahmen)) {
    fs::create_directories(aufnahmen_);
  }
  ~RoheOrdner() {
    for (const std::wstring& ordner : angelegt_) {
      DeleteFileW((ordner + L"\\aufnahme.json").c_str());
      RemoveDirectoryW(ordner.c_str());
    }
  }
  RoheOrdner(const RoheOrdner&) = delete;
  RoheOrdner& operator=(const RoheOrdner&) = delete;

  // The record as "aufnahme.json" in the folder of that name.
  void ablegen(const std::wstring& ordner, const Aufnahme& a) {
    const std::wstring roh = L"\\\\?\\" + (aufnahmen_ / ordner).wstring();
    ASSERT_TRUE(CreateDirectoryW(roh.c_str(), nullptr)) << GetLastError();
    angelegt_.push_back(roh);
    win::Kerngriff datei(CreateFileW((roh + L"\\aufnahme.json").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(datei) << GetLastError();
    const std::string inhalt = a.als_datei();
    DWORD geschrieben = 0;
    ASSERT_TRUE(WriteFile(datei.get(), inhalt.data(), static_cast<DWORD>(inhalt.size()), &geschrieben, nullptr));
  }

 private:
  const fs::path aufnahmen_;
  std::vector<std::wstring> angelegt_;
};

Aufnahme aufnahme(std::string id, std::uint64_t beginn_ms, bool gemeldet) {
  Aufnahme a;
  a.id = std::move(id);
  a.beginn_ms = beginn_ms;
  a.lokal_fertig = true;
  a.fertig_gemeldet = gemeldet;
  return a;
}

TEST(AblageNamen, WindowsLiestSieAlsAndereNamen) {
  test::TempOrdner daten;
  const fs::path aufnahmen = daten.pfad() / L"aufnahmen";
  fs::create_directories(aufnahmen / L"abc");
  test::schreiben(aufnahmen / L"abc" / L"x", "x");
  EXPECT_EQ(test::lesen(aufnahmen / L"abc." / L"x"), "x");
  EXPECT_TRUE(fs::equivalent(aufnahmen / L"...", aufnahmen));
}

// A crafted record of such an id, finished and reported beyond the 30 newest, in a folder of its
// own name and in another one: opening skips it, the clean-up returns and leaves the recording
// "abc" (not reported yet, nothing pending) whole, and the store writes nothing under that id.
TEST(AblageNamen, SolcheKennungenBleibenLiegenUndRaeumenNichtsAnderesWeg) {
  test::Protokollmitschnitt log;
  for (const std::string id : {"abc.", "..."}) {
    SCOPED_TRACE(id);
    test::TempOrdner daten;
    const fs::path aufnahmen = fs::absolute(daten.pfad()) / L"aufnahmen";
    RoheOrdner roh(aufnahmen);
    for (int i = 0; i < 30; ++i)
      roh.ablegen(L"r-" + std::to_wstring(i), aufnahme("r-" + std::to_string(i), 1000 + i, true));
    const Aufnahme abc = aufnahme("abc", 5, false);
    roh.ablegen(L"abc", abc);
    roh.ablegen(std::wstring(id.begin(), id.end()), aufnahme(id, 1, true));
    roh.ablegen(L"x-1", aufnahme(id, 2, true));

    auto geoeffnet = Ablage::oeffnen(daten.pfad(), std::make_shared<test::ProbeTresor>());
    ASSERT_TRUE(geoeffnet) << geoeffnet.error();
    const std::shared_ptr<Ablage> ablage = *geoeffnet;
    EXPECT_FALSE(ablage->hole(id));
    EXPECT_EQ(ablage->alle().size(), 31u);

    // On a thread of its own, so a clean-up that never returns fails the test instead of hanging it.
    auto fertig = std::make_shared<std::atomic<bool>>(false);
    std::thread([ablage, fertig] {
      ablage->aufraeumen();
      *fertig = true;
    }).detach();
    ASSERT_TRUE(test::bis([&] { return fertig->load(); })) << "aufraeumen kehrt nicht zurück";

    EXPECT_TRUE(ablage->hole("abc"));
    EXPECT_EQ(test::lesen(aufnahmen / L"abc" / L"aufnahme.json"), abc.als_datei());
    EXPECT_TRUE(fs::exists(aufnahmen / L"x-1" / L"aufnahme.json"));

    EXPECT_FALSE(ablage->hinzufuegen(aufnahme(id, 9, false)));
    EXPECT_FALSE(ablage->aufnahme_ordner(id));
    EXPECT_EQ(test::lesen(aufnahmen / L"abc" / L"aufnahme.json"), abc.als_datei());
  }
}

}  // namespace
