/*
 * Checks threads made by starten(): they bear their name before the body runs, an exception ends
 * in the log instead of ending the process, and a callback reports the failure. The bodies and
 * callbacks write to the test's locals, so each test waits for the thread's handle before reading
 * them.
 */
#include "win/gemeinsam/faeden.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include "tests/gemeinsam/protokoll_mitschnitt.hpp"
#include "win/gemeinsam/kernel_fehlend.hpp"

namespace win::faeden {
namespace {

TEST(Faeden, TraegtSeinenNamenVomErstenBefehlAn) {
  std::wstring innen;
  // Keeps the thread alive until its name has been read from outside.
  Kerngriff weiter(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  auto faden = starten(L"probe-name", [&] {
    PWSTR text = nullptr;
    if (SUCCEEDED(kernel::faden_beschreibung(GetCurrentThread(), &text)) && text) innen = text;
    // The caller owns the returned text; LocalFree accepts null if there was none.
    LocalFree(text);
    WaitForSingleObject(weiter.get(), 5000);
  });
  ASSERT_TRUE(faden) << faden.error();
  // Asked while it runs: Wine forgets the name of a thread that has ended.
  EXPECT_EQ(name(*faden), L"probe-name");
  SetEvent(weiter.get());
  ASSERT_EQ(WaitForSingleObject(faden->get(), 5000), WAIT_OBJECT_0);
  EXPECT_EQ(innen, L"probe-name");
}

TEST(Faeden, AusnahmeEndetNurDenFadenUndStehtImProtokoll) {
  test::Protokollmitschnitt log;
  struct Fall {
    std::function<void()> rumpf;
    std::string zeile;
  };
  // The thrown int is no std::exception and has no message, so the line names an unknown
  // exception.
  const Fall faelle[] = {
      {[] { throw std::runtime_error("kaputt"); }, "Faden probe abgebrochen: kaputt"},
      {[] { throw 7; }, "Faden probe abgebrochen: unbekannte Ausnahme"},
  };
  for (const Fall& f : faelle) {
    auto faden = starten(L"probe", f.rumpf);
    ASSERT_TRUE(faden) << faden.error();
    ASSERT_EQ(WaitForSingleObject(faden->get(), 5000), WAIT_OBJECT_0);
    EXPECT_EQ(log.zeilen().back(), f.zeile);
  }
}

// A worker whose end someone waits for reports it even when it fails, and only then.
TEST(Faeden, AbbruchMeldetDasEnde) {
  test::Protokollmitschnitt log;
  for (const bool wirft : {true, false}) {
    std::optional<std::string> gemeldet;
    auto faden = starten(
        L"probe",
        [wirft] {
          if (wirft) throw std::runtime_error("kaputt");
        },
        [&](std::string fehler) { gemeldet = std::move(fehler); });
    ASSERT_TRUE(faden) << faden.error();
    ASSERT_EQ(WaitForSingleObject(faden->get(), 5000), WAIT_OBJECT_0);
    // The callback has run before the handle is signalled, and a normal end leaves gemeldet empty.
    EXPECT_EQ(gemeldet, wirft ? std::optional<std::string>("kaputt") : std::nullopt);
  }
}

}  // namespace
}  // namespace win::faeden
