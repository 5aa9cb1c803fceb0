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

inline std::shared_ptr<WinHttp> transport() {
  static const std::shared_ptr<WinHttp> netz = [] {
    auto n = WinHttp::neu();
    return n ? *n : nullptr;
  }();
  return netz;
}

inline std::optional<std::string> dienst_adresse() {
  wchar_t puffer[512];
  const DWORD n = GetEnvironmentVariableW(L"TANDOREL_TESTDIENST", puffer, 512);
  if (n == 0 || n >= 512) return std::nullopt;
  return win::text::schmal({puffer, n});
}

inline std::string als_text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The service's address and its control interface, for fixtures of any kind.
struct Dienstzugang {
  kern::netz::Ergebnis senden(std::string_view methode, std::string_view pfad, const kern::netz::Kopfzeilen& kopf = {},
                              std::string_view koerper = {}) {
    return transport()->senden(methode, basis + std::string(pfad), kopf, kern::utf8::bytes(koerper));
  }

  kern::json::Wert steuern(std::string_view methode, std::string_view pfad, const kern::json::Wert& wert = nullptr) {
    const std::string koerper = wert.is_null() ? "" : kern::json::kompakt(wert);
    const auto antwort = senden(methode, "/_steuerung/" + std::string(pfad), {{"Content-Type", "application/json"}}, koerper);
    EXPECT_TRUE(antwort && antwort->status == 200) << pfad << ": " << (antwort ? als_text(antwort->koerper) : antwort.error());
    return antwort ? kern::json::lies(als_text(antwort->koerper)) : nullptr;
  }

  // The service reset; a reason to skip when it is not there.
  std::optional<std::string> verbinden() {
    const auto adresse = dienst_adresse();
    if (!adresse) return "TANDOREL_TESTDIENST is not set: ctest starts the development service";
    if (!transport()) {
      ADD_FAILURE() << "no WinHTTP transport";
      return "no WinHTTP transport";
    }
    basis = *adresse;
    steuern("POST", "zuruecksetzen");
    return std::nullopt;
  }

  // A token of the user at the service, stored for the account in the credential store of this
  // process's prefix, and the account as the only and active one of the data folder.
  kern::konten::Konto konto_einrichten(const std::filesystem::path& daten, std::string_view nutzer = "nutzer-1") {
    const std::string token = steuern("POST", "token", {{"nutzer", nutzer}}).value("token", "");
    EXPECT_FALSE(token.empty());
    const auto ich = kern::schnittstelle::Schnittstelle::neu(basis, token, transport()).ich();
    EXPECT_TRUE(ich) << ich.error().text();
    const auto konto = kern::konten::Konto::aus_ich(basis, ich ? std::optional(*ich) : std::nullopt);
    kern::konten::Konten konten;
    konten.datei = daten / "konten.json";
    konten.konten = {konto};
    konten.aktiv = konto.id;
    konten.sichern();
    EXPECT_TRUE(win::anmeldedaten::Anmeldespeicher().schreibe(kern::anmeldung::konto_name(konto.id), token));
    return konto;
  }

  std::string basis;
};

class Dienst : public ::testing::Test, protected Dienstzugang {
 protected:
  void SetUp() override {
    if (auto grund = verbinden()) GTEST_SKIP() << *grund;
  }
};

}  // namespace test
