/*
 * Checks encryption through DPAPI, where each blob is bound to a context text: first the cipher
 * alone, then a chunk of a recording that passes through the track writer and the store to disk.
 * The second test decrypts the file itself and compares it with what the encoder produced.
 */
#include "win/dpapi.hpp"

#include <gtest/gtest.h>

#include "kern/ablage/ablage.hpp"
#include "kern/ablage/datei.hpp"
#include "kern/sha256.hpp"
#include "kern/spur/spurschreiber.hpp"
#include "kern/utf8.hpp"
#include "tests/gemeinsam/attrappen.hpp"
#include "tests/gemeinsam/temp_ordner.hpp"

namespace {

using kern::ablage::StueckId;
using kern::ablage::tresor_kontext;

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(DpapiTresor, HinUndZurueckNurMitDemselbenKontext) {
  const win::dpapi::DpapiTresor tresor;
  // The length is given because the text has a zero at index 3, where it would otherwise end. 13
  // also counts the literal's closing zero.
  const auto klar = bytes(std::string("AAC\0Daten \xc3\xa4", 13));
  const auto geheim = tresor.verschluesseln(klar, "r-1/system/0");
  ASSERT_TRUE(geheim) << geheim.error();
  EXPECT_NE(*geheim, klar);
  const auto zurueck = tresor.entschluesseln(*geheim, "r-1/system/0");
  ASSERT_TRUE(zurueck) << zurueck.error();
  EXPECT_EQ(*zurueck, klar);

  // Another chunk, another recording and no context at all must each fail with an error, not
  // return wrong bytes.
  for (const char* falsch : {"r-1/system/1", "r-2/system/0", ""}) {
    const auto r = tresor.entschluesseln(*geheim, falsch);
    ASSERT_FALSE(r) << falsch;
    EXPECT_TRUE(r.error().starts_with("DPAPI: ")) << r.error();
    EXPECT_NE(r.error().find("(0x8007000D)"), std::string::npos) << r.error();  // invalid data
  }
  EXPECT_FALSE(tresor.entschluesseln(bytes("kein Blob"), "r-1/system/0"));
}

TEST(DpapiTresor, StueckDurchDieAblage) {
  test::TempOrdner daten;
  auto ablage = kern::ablage::Ablage::oeffnen(daten.pfad(), std::make_shared<win::dpapi::DpapiTresor>());
  ASSERT_TRUE(ablage) << ablage.error();
  kern::ablage::Aufnahme a;
  a.id = "195a1b2c3d4-0123456789abcdef";
  ASSERT_TRUE((*ablage)->hinzufuegen(a));
  auto schreiber = kern::spur::Spurschreiber::neu(kern::spur::Spur::Mic, *ablage, std::make_shared<test::ProbeFabrik>(),
                                                  a.id, nullptr);
  // Closing the chunk is what hands it to the store; only then is it listed as pending.
  schreiber.stille(48'000);
  schreiber.stueck_schliessen();

  ASSERT_EQ((*ablage)->ausstehend(a.id), (std::vector<StueckId>{StueckId{0, "mic"}}));
  const auto pfad = (*ablage)->stueck_pfad(a.id, {0, "mic"});
  const auto datei = kern::ablage::ganz_lesen(*pfad);
  ASSERT_TRUE(datei);
  const auto& tresor = (*ablage)->tresor();
  // The context is made from the recording's id and the chunk's id, so the test must rebuild the
  // same pair to open the file.
  const auto klar = tresor.entschluesseln(kern::utf8::bytes(*datei), tresor_kontext(a.id, {0, "mic"}));
  ASSERT_TRUE(klar) << klar.error();
  const std::string inhalt = test::ProbeFabrik::inhalt(1, 48'000);
  EXPECT_EQ(std::string(klar->begin(), klar->end()), inhalt);
  // The stored hash covers the plain content, not the encrypted file. Its key puts the track
  // first, "mic/0", while StueckId puts the number first.
  EXPECT_EQ((*ablage)->hole(a.id)->hashes.at("mic/0"), kern::sha256::sha256_hex(inhalt));
  // The same file in another recording's folder does not open there.
  EXPECT_FALSE(tresor.entschluesseln(kern::utf8::bytes(*datei), tresor_kontext("195a1b2c3d4-fedcba9876543210", {0, "mic"})));
}

}  // namespace
