/*
 * Checks which folder datenordner picks for the program's data, from TANDOREL_DATEN through
 * LOCALAPPDATA down to the temporary folder, by setting both variables for each case.
 */
#include "win/datenordner.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>

#include "tests/win/umgebung.hpp"

namespace win {
namespace {

// The returned length excludes the terminating zero, so the path is built from exactly n
// characters.
std::filesystem::path temp() {
  wchar_t puffer[MAX_PATH + 2];
  const DWORD n = GetTempPathW(MAX_PATH + 1, puffer);
  return std::filesystem::path(std::wstring(puffer, n));
}

TEST(Datenordner, Umgebungsfaelle) {
  struct Fall {
    const char* was;
    std::optional<std::wstring> daten, lokal;
    std::filesystem::path erwartet;
  } faelle[] = {
      {"TANDOREL_DATEN wins unchanged", L"D:\\Prüfung\\daten", L"C:\\Lokal", L"D:\\Prüfung\\daten"},
      {"empty TANDOREL_DATEN counts as unset", L"", L"C:\\Lokal", std::filesystem::path(L"C:\\Lokal") / L"Tandorel"},
      {"LOCALAPPDATA", std::nullopt, L"C:\\Lokal", std::filesystem::path(L"C:\\Lokal") / L"Tandorel"},
      {"empty LOCALAPPDATA gives a relative folder", std::nullopt, L"", std::filesystem::path(L"Tandorel")},
      {"no LOCALAPPDATA: temporary folder", std::nullopt, std::nullopt, temp() / L"Tandorel"},
  };
  for (const auto& f : faelle) {
    // Both variables are set in each round, so the machine's own values cannot decide a case;
    // nullopt means unset, unlike an empty text.
    test::Umgebung daten(L"TANDOREL_DATEN", f.daten);
    test::Umgebung lokal(L"LOCALAPPDATA", f.lokal);
    EXPECT_EQ(datenordner(), f.erwartet) << f.was;
  }
}

}  // namespace
}  // namespace win
