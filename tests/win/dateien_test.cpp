// The core's file operations on the Windows implementation of its platform functions.

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>

#include "kern/ablage/datei.hpp"
#include "kern/protokoll.hpp"
#include "tests/gemeinsam/datei.hpp"
#include "tests/gemeinsam/temp_ordner.hpp"
#include "win/gemeinsam/griff.hpp"

namespace {

// The second write meets an existing target and must replace it. Afterwards the .tmp file beside
// it has to be gone.
TEST(AtomarSchreiben, ErsetztInOrdnerMitUmlauten) {
  test::TempOrdner basis;
  const auto ordner = basis.pfad() / L"Aufnahmen für Jürgen Größe";
  std::filesystem::create_directories(ordner);
  const auto ziel = ordner / L"aufnahme.json";
  ASSERT_TRUE(kern::ablage::atomar_schreiben(ziel, std::string_view("alt")));
  const auto r = kern::ablage::atomar_schreiben(ziel, std::string_view("neu"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(test::lesen(ziel), "neu");
  EXPECT_FALSE(std::filesystem::exists(ordner / L"aufnahme.json.tmp"));
}

// The parent folder is missing and is not created by the write, so the call fails. The code is
// Win32 error 3 in HRESULT form: 0x80070000 + 3.
TEST(AtomarSchreiben, FehlerTextDesSystems) {
  test::TempOrdner basis;
  const auto r = kern::ablage::atomar_schreiben(basis.pfad() / L"fehlt" / L"x.json", std::string_view("x"));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("(0x80070003)"), std::string::npos) << r.error();  // path not found
}

class Protokoll : public ::testing::Test {
 protected:
  void SetUp() override { kern::protokoll::setze_ordner(ordner.pfad()); }
  // The log path is global, so it is cleared under its lock; later tests would otherwise log into
  // a deleted folder.
  void TearDown() override {
    std::lock_guard lock(kern::protokoll::DATEI.sperre);
    kern::protokoll::DATEI.pfad.reset();
  }
  test::TempOrdner ordner;
};

// The file starts one byte over the limit, so the next line written triggers the rotation. The old
// content must arrive whole in protokoll.log.1.
TEST_F(Protokoll, SchreibtUndRotiertAuchWennDieDateiOffenIst) {
  const auto log = ordner.pfad() / L"protokoll.log";
  { std::ofstream(log, std::ios::binary) << std::string(kern::protokoll::GRENZE_BYTES + 1, 'x'); }
  // A viewer holding the log open with full sharing must not stop logging or the rotation.
  win::Kerngriff betrachter(CreateFileW(log.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(betrachter);
  kern::protokoll::schreibe("Zeile mit Ümlaut");
  EXPECT_EQ(std::filesystem::file_size(ordner.pfad() / L"protokoll.log.1"), kern::protokoll::GRENZE_BYTES + 1);
  const std::string neu = test::lesen(log);
  // Skips the 23 characters before the Z. Comparing the whole rest also proves that the new file
  // holds this one line only.
  EXPECT_EQ(neu.substr(23), "Z Zeile mit Ümlaut\n");
}

}  // namespace
