/*
 * Checks the texts that tell the user what the recorder is doing: the status line, the closing
 * message and the tooltip. The expected strings are spelled out in German and English, and the
 * functions pick the language from the global texte::SPRACHE. The fixture resets that global after
 * each test, so tests that begin without setting it find German.
 */
#include "kern/oberflaeche/status.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "kern/texte.hpp"

namespace kern::oberflaeche {
namespace {

class Statuszeile : public ::testing::Test {
 protected:
  void TearDown() override { texte::SPRACHE = texte::Sprache::De; }
  void sprache(texte::Sprache s) { texte::SPRACHE = s; }
};

TEST_F(Statuszeile, StatuszeileJeLageUndSprache) {
  struct Fall {
    Statuslage lage;
    const char* de;
    const char* en;
  } faelle[] = {
      {{Aufnahmelage::Keine, true, 0}, "Bereit", "Ready"},
      {{Aufnahmelage::Keine, false, 0}, "Nicht angemeldet", "Not signed in"},
      {{Aufnahmelage::Abschluss, true, 0}, "Aufnahme wird abgeschlossen", "Finishing recording"},
      {{Aufnahmelage::Laeuft, true, 65.9}, "Nimmt auf, 01:05", "Recording, 01:05"},
      {{Aufnahmelage::Laeuft, false, 3'600.2}, "Nimmt auf, 1:00:00", "Recording, 1:00:00"},
      {{Aufnahmelage::Pausiert, true, 5}, "Pausiert, 00:05", "Paused, 00:05"},
      {{Aufnahmelage::Laeuft, true, -3}, "Nimmt auf, 00:00", "Recording, 00:00"},
      // Milliseconds, when given, win: only they are exact for the largest times.
      {{Aufnahmelage::Laeuft, true, 7, 65'900}, "Nimmt auf, 01:05", "Recording, 01:05"},
      {{Aufnahmelage::Pausiert, true, 0, std::numeric_limits<std::uint64_t>::max()}, "Pausiert, 5124095576030:25:51",
       "Paused, 5124095576030:25:51"},
  };
  for (const auto& f : faelle) {
    sprache(texte::Sprache::De);
    EXPECT_EQ(statuszeile(f.lage), f.de);
    sprache(texte::Sprache::En);
    EXPECT_EQ(statuszeile(f.lage), f.en);
  }
}

// Durations are cut, not rounded: 3,599,999 ms stays 59:59 instead of turning into 1:00:00. With
// no gaps the clause drops out, and one gap takes the singular.
TEST_F(Statuszeile, EndeMitDauerUndLuecken) {
  EXPECT_EQ(ende_text(2'000, 0), "00:02 aufgenommen. Wird übertragen.");
  EXPECT_EQ(ende_text(3'725'000, 1), "1:02:05 aufgenommen, 1 Lücke vermerkt. Wird übertragen.");
  EXPECT_EQ(ende_text(3'599'999, 2), "59:59 aufgenommen, 2 Lücken vermerkt. Wird übertragen.");
  sprache(texte::Sprache::En);
  EXPECT_EQ(ende_text(2'000, 2), "00:02 recorded, 2 gaps noted. Uploading.");
  EXPECT_EQ(ende_text(61'000, 1), "01:01 recorded, 1 gap noted. Uploading.");
  EXPECT_EQ(ende_text(std::numeric_limits<std::uint64_t>::max(), 0), "5124095576030:25:51 recorded. Uploading.");
}

// Tabs, carriage returns and other control characters each become one space, while direction marks
// vanish without one. Hence "\r\t" leaves two spaces in the expected text.
TEST_F(Statuszeile, Tipp) {
  EXPECT_EQ(tipp("Bereit"), "Tandorel: Bereit");
  EXPECT_EQ(tipp("Nimmt auf, 00:31", "Mikrofon liefert nur Stille"), "Tandorel: Nimmt auf, 00:31\nMikrofon liefert nur Stille");
  // The warnings keep their own lines; tabs, other control characters and direction overrides in
  // them (a device's or the system's text) do not reach the tip.
  EXPECT_EQ(tipp("Bereit\t\u202e", "Nicht gespeichert: C:\\x\r\tvoll\u2066\nMikrofon fehlt\x01"),
            "Tandorel: Bereit \nNicht gespeichert: C:\\x  voll\nMikrofon fehlt ");
}

}  // namespace
}  // namespace kern::oberflaeche
