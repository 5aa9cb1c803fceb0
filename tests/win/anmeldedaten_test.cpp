/*
 * Checks the token store on top of the Windows Credential Manager: writing, reading, replacing and
 * deleting under a target name made of a prefix and the given name. The prefix comes from an
 * environment variable that is read on use, so a test can switch stores by changing it. What the
 * store writes is also read directly through the system API, and failures must keep the token out
 * of the error text.
 */
#include "win/anmeldedaten.hpp"

#include <gtest/gtest.h>
#include <windows.h>
#include <wincred.h>

#include <random>

#include "tests/win/umgebung.hpp"

namespace win::anmeldedaten {
namespace {

std::wstring zufallsname() {
  std::random_device zufall;
  return L"Tandorel-Test-" + std::to_wstring(zufall()) + L"-" + std::to_wstring(zufall());
}

// The credential as the Credential Manager holds it, read past the store.
struct Roh {
  DWORD typ = 0, persist = 0;
  std::wstring nutzer;
  std::string blob;
};
// Any failed read gives an empty result, not only a missing entry.
std::optional<Roh> roh(const std::wstring& ziel) {
  PCREDENTIALW c = nullptr;
  if (!CredReadW(ziel.c_str(), CRED_TYPE_GENERIC, 0, &c)) return std::nullopt;
  // The user name may be null, and the blob has a length but no terminator. Both are copied here
  // because CredFree releases the memory they lie in.
  Roh r{c->Type, c->Persist, c->UserName ? c->UserName : L"",
        std::string(reinterpret_cast<const char*>(c->CredentialBlob), c->CredentialBlobSize)};
  CredFree(c);
  return r;
}

// Each test works under a prefix of its own, so runs in the same Wine prefix never meet.
class Anmeldedaten : public ::testing::Test {
 protected:
  void TearDown() override {
    // Runs while "umgebung" still exists, so the deletions go to this test's prefix. A test that
    // writes under any other name has to delete it itself.
    for (const char* name : {"konto/10.0.0.5_42", "konto/b", "https://10.0.0.5"}) speicher.loesche(name);
  }
  // Has to stand before "umgebung", which is initialised from it.
  const std::wstring praefix = zufallsname();
  test::Umgebung umgebung{UMGEBUNG, praefix};
  Anmeldespeicher speicher;
};

TEST(AnmeldedatenZiel, PraefixAusDerUmgebung) {
  struct Fall {
    const char* was;
    // A missing value and one with a lone surrogate fall back to the default prefix. An empty one
    // counts as set, which leaves the target starting with the slash.
    std::optional<std::wstring> wert;
    std::wstring erwartet;
  } faelle[] = {
      {"not set", std::nullopt, L"Tandorel/konto/10.0.0.5_42"},
      {"set", L"T", L"T/konto/10.0.0.5_42"},
      {"set but empty", L"", L"/konto/10.0.0.5_42"},
      {"not valid UTF-16", std::wstring(1, wchar_t(0xD800)) + L"x", L"Tandorel/konto/10.0.0.5_42"},
  };
  for (const auto& f : faelle) {
    test::Umgebung umgebung(UMGEBUNG, f.wert);
    EXPECT_EQ(ziel("konto/10.0.0.5_42"), f.erwartet) << f.was;
  }
  test::Umgebung ohne(UMGEBUNG, std::nullopt);
  // The literal is split after \xbc because the following "c" would otherwise be read as a further
  // hex digit.
  EXPECT_EQ(ziel("https://b\xc3\xbc" "cher.example"), L"Tandorel/https://bücher.example");
}

TEST_F(Anmeldedaten, SchreibenLesenErsetzenLoeschen) {
  EXPECT_EQ(speicher.lies("konto/10.0.0.5_42"), std::nullopt);
  ASSERT_TRUE(speicher.schreibe("konto/10.0.0.5_42", "tok-1"));
  ASSERT_TRUE(speicher.schreibe("konto/b", "tok-b"));
  EXPECT_EQ(speicher.lies("konto/10.0.0.5_42"), "tok-1");
  ASSERT_TRUE(speicher.schreibe("konto/10.0.0.5_42", "tok-2 \xc3\xa4"));
  EXPECT_EQ(speicher.lies("konto/10.0.0.5_42"), "tok-2 \xc3\xa4");
  speicher.loesche("konto/10.0.0.5_42");
  EXPECT_EQ(speicher.lies("konto/10.0.0.5_42"), std::nullopt);
  EXPECT_EQ(speicher.lies("konto/b"), "tok-b");
  speicher.loesche("konto/10.0.0.5_42");  // nothing there: no error, no effect
  EXPECT_EQ(speicher.lies("konto/b"), "tok-b");
}

TEST_F(Anmeldedaten, GenerischAufDiesemPcUnterDemPraefix) {
  ASSERT_TRUE(speicher.schreibe("konto/10.0.0.5_42", "geheim"));
  // The target is put together by hand from the prefix, so the check does not depend on ziel().
  const auto r = roh(praefix + L"/konto/10.0.0.5_42");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->typ, DWORD{CRED_TYPE_GENERIC});
  EXPECT_EQ(r->persist, DWORD{CRED_PERSIST_LOCAL_MACHINE});
  EXPECT_EQ(r->nutzer, L"tandorel");
  EXPECT_EQ(r->blob, "geheim");
  // Another prefix is another store.
  test::Umgebung anders(UMGEBUNG, zufallsname());
  EXPECT_EQ(speicher.lies("konto/10.0.0.5_42"), std::nullopt);
}

TEST_F(Anmeldedaten, LeeresOderKeinUtf8IstKeinToken) {
  // Writing succeeds in both cases; it is reading that rejects an empty blob and one with the byte
  // 0xff, which never occurs in UTF-8.
  ASSERT_TRUE(speicher.schreibe("konto/10.0.0.5_42", ""));
  EXPECT_EQ(speicher.lies("konto/10.0.0.5_42"), std::nullopt);
  ASSERT_TRUE(speicher.schreibe("konto/b", "ab\xff"));
  EXPECT_EQ(speicher.lies("konto/b"), std::nullopt);
}

TEST_F(Anmeldedaten, ZuLangesTokenWirdNichtGekuerzt) {
  const std::string voll(GROESSTES_TOKEN_BYTES, 'v');
  ASSERT_TRUE(speicher.schreibe("konto/10.0.0.5_42", voll));
  EXPECT_EQ(speicher.lies("konto/10.0.0.5_42"), voll);

  // One byte over the limit. The run of equal letters makes any piece of the token in the error
  // text easy to find.
  const std::string zu_lang = std::string(GROESSTES_TOKEN_BYTES, 'z') + "Q";
  const auto r = speicher.schreibe("konto/10.0.0.5_42", zu_lang);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Anmeldeinformationsspeicher: ")) << r.error();
  EXPECT_EQ(r.error().find("zzzz"), std::string::npos) << "the token must not reach the text";
  EXPECT_EQ(speicher.lies("konto/10.0.0.5_42"), voll) << "the stored token stays";
}

TEST_F(Anmeldedaten, FehlerDesSystemsOhneToken) {
  // Target names beyond 32,767 characters are refused.
  const std::string name(40000, 'n');
  const auto r = speicher.schreibe(name, "geheimes-token");
  if (r) {
    // TearDown does not know this name, and GTEST_SKIP leaves the test at once, so the entry has
    // to be deleted first.
    speicher.loesche(name);
    GTEST_SKIP() << "this Credential Manager accepts a target of 40,000 characters";
  }
  EXPECT_TRUE(r.error().starts_with("Anmeldeinformationsspeicher: ")) << r.error();
  EXPECT_EQ(r.error().find("geheim"), std::string::npos) << r.error();
}

}  // namespace
}  // namespace win::anmeldedaten
