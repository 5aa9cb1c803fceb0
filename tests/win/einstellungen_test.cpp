// The settings file on the Windows implementation of the core's file functions.

#include "kern/einstellungen.hpp"

#include <gtest/gtest.h>

#include "tests/gemeinsam/temp_ordner.hpp"

namespace {

TEST(Einstellungen, SichernUndLadenInOrdnerMitUmlauten) {
  test::TempOrdner basis;
  const auto ordner = basis.pfad() / L"Daten für Jürgen";
  std::filesystem::create_directories(ordner);
  auto e = kern::einstellungen::Einstellungen::laden(ordner);
  e.sprache = "en";
  e.sichern();
  e.leiste_ort = kern::einstellungen::LeisteOrt{-5, 7};
  e.sichern();  // the second save replaces the first file
  EXPECT_EQ(kern::einstellungen::Einstellungen::laden(ordner), e);
  EXPECT_TRUE(std::filesystem::exists(ordner / L"einstellungen.json"));
  EXPECT_FALSE(std::filesystem::exists(ordner / L"einstellungen.tmp"));
}

}  // namespace
