/*
 * Lets tests talk HTTP to a development service whose address comes from the environment. SetUp
 * skips without an address, stores it in basis and resets the service, so each test starts from
 * the same state. Requests run through senden over one transport shared by the process; steuern
 * builds on it for the control paths, and konto_einrichten uses both that and the real client
 * interface to leave a signed-in account on disk.
 */
#pragma once
// The development service beside the Windows tests: its address, one shared transport, and a
// fixture that resets the service and drives its control interface.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kern/json.hpp"
#include "kern/konten/konten.hpp"
#include "kern/schnittstelle/schnittstelle.hpp"
#include "kern/utf8.hpp"
#include "win/anmeldedaten.hpp"
#include "win/gemeinsam/text.hpp"
#include "win/winhttp.hpp"

namespace test {

using win::winhttp::WinHttp;

// Built on the first call and kept for the whole process. A failed start is kept too, as null,
// which SetUp turns into a failure.
inline std::shared_ptr<WinHttp> transport() {
  static const std::shared_ptr<WinHttp> netz = [] {
    auto n = WinHttp::neu();
    return n ? *n : nullptr;
  }();
  return netz;
}

inline std::optional<std::string> dienst_adresse() {
  wchar_t puffer[512];
  // For a value that does not fit, the call returns the size needed, so 512 or more means the
  // buffer holds no usable address.
  const DWORD n = GetEnvironmentVariableW(L"TANDOREL_TESTDIENST", puffer, 512);
  if (n == 0 || n >= 512) return std::nullopt;
  return win::text::schmal({puffer, n});
}

inline std::string als_text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

class Dienst : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto adresse = dienst_adresse();
    if (!adresse) GTEST_SKIP() << "TANDOREL_TESTDIENST is not set: ctest starts the development service";
    ASSERT_TRUE(transport());
    basis = *adresse;
    steuern("POST", "zuruecksetzen");
  }

  // Address and path are joined without a separator, so pfad has to begin with a slash.
  kern::netz::Ergebnis senden(std::string_view methode, std::string_view pfad, const kern::netz::Kopfzeilen& kopf = {},
                              std::string_view koerper = {}) {
    return transport()->senden(methode, basis + std::string(pfad), kopf, kern::utf8::bytes(koerper));
  }

  // A null wert sends an empty body, not the text "null". A failed request is recorded with
  // EXPECT, as ASSERT cannot be used in a function that returns a value; without any answer the
  // result is null.
  kern::json::Wert steuern(std::string_view methode, std::string_view pfad, const kern::json::Wert& wert = nullptr) {
    const std::string koerper = wert.is_null() ? "" : kern::json::kompakt(wert);
    const auto antwort = senden(methode, "/_steuerung/" + std::string(pfad), {{"Content-Type", "application/json"}}, koerper);
    EXPECT_TRUE(antwort && antwort->status == 200) << pfad << ": " << (antwort ? als_text(antwort->koerper) : antwort.error());
    return antwort ? kern::json::lies(als_text(antwort->koerper)) : nullptr;
  }

  // Signs "nutzer-1" in for a program with this data folder: its accounts file, and the token in
  // the credential store under the prefix TANDOREL_ANMELDEDATEN gives.
  void konto_einrichten(const std::filesystem::path& daten) {
    const auto antwort = steuern("POST", "token", {{"nutzer", "nutzer-1"}});
    const std::string token = antwort.value("token", "");
    ASSERT_FALSE(token.empty());
    // The account is built from the service's own answer for this token. Its id then names the
    // credential, so the accounts file and the stored token belong together.
    const auto ich = kern::schnittstelle::Schnittstelle::neu(basis, token, transport()).ich();
    ASSERT_TRUE(ich) << ich.error().text();
    const auto konto = kern::konten::Konto::aus_ich(basis, *ich);
    kern::konten::Konten konten;
    konten.datei = daten / "konten.json";
    konten.konten = {konto};
    konten.aktiv = konto.id;
    konten.sichern();
    ASSERT_TRUE(win::anmeldedaten::Anmeldespeicher().schreibe(kern::anmeldung::konto_name(konto.id), token));
  }

  std::string basis;
};

}  // namespace test
