/*
 * Checks which calendar meeting the user is asked about when it begins, and how that question
 * reads. termin_zum_beginn gets the list, the current time, the ids already asked about and the
 * general conditions, and returns a meeting or null; beginn_text then words the question for one
 * meeting. Time is passed in, so the limits can be hit to the millisecond. The language is a
 * global that the text tests set themselves.
 */
#include "kern/oberflaeche/termin.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "kern/texte.hpp"
#include "kern/utf8.hpp"

namespace kern::oberflaeche {
namespace {

constexpr std::uint64_t START = 1'741'338'900'000;
constexpr std::uint64_t MIN = 60'000;

// A meeting that qualifies in every respect: it has a link, lasts an hour and carries no mark
// against recording. Each case changes only what it is about, so a refusal has one cause.
schnittstelle::Termin meeting(std::string id) {
  schnittstelle::Termin t;
  t.id = std::move(id);
  t.titel = "Jour fixe";
  t.start_ms = START;
  t.ende_ms = START + 60 * MIN;
  t.join_url = "https://meet.example/1";
  return t;
}

// The start counts as inside the window and the tenth minute as outside: 599,999 ms after it still
// asks, 600,000 ms does not. The end is exclusive too; the "ended" row asks at minute 2, well
// within the ten minutes, so only the end can refuse it.
TEST(Terminbeginn, WelcherTerminAngebotenWird) {
  struct Fall {
    const char* was;
    std::function<void(schnittstelle::Termin&)> aendern;
    std::uint64_t jetzt;
    bool angeboten;
  } faelle[] = {
      {"at its start", [](auto&) {}, START, true},
      {"9:59.999 after", [](auto&) {}, START + 599'999, true},
      {"10 minutes after", [](auto&) {}, START + 600'000, false},
      {"before it", [](auto&) {}, START - 1, false},
      {"ended", [](auto& t) { t.ende_ms = START + 2 * MIN; }, START + 2 * MIN, false},
      {"all day", [](auto& t) { t.ganztags = true; }, START, false},
      {"already recorded", [](auto& t) { t.aufnahme_id = ""; }, START, false},
      {"must not be recorded", [](auto& t) { t.aufnahme = "nein"; }, START, false},
      {"may be recorded", [](auto& t) { t.aufnahme = "ja"; }, START, true},
      {"neither link nor attendees", [](auto& t) { t.join_url.reset(); }, START, false},
      {"attendees only", [](auto& t) { t.join_url.reset(); t.teilnehmer = 2; }, START, true},
  };
  for (const auto& f : faelle) {
    // Built anew for each row, because aendern changes it in place.
    auto t = meeting("m");
    f.aendern(t);
    const std::vector liste{t};
    EXPECT_EQ(termin_zum_beginn(liste, f.jetzt, {}, {}) != nullptr, f.angeboten) << f.was;
  }
}

// Both meetings start at the same moment, so list order decides. An id already asked about is
// passed over and the next meeting gets its turn, until none is left.
TEST(Terminbeginn, EinmalJeLaufUndNurWennNichtsAufnimmt) {
  const std::vector liste{meeting("a"), meeting("b")};
  EXPECT_EQ(termin_zum_beginn(liste, START, {}, {})->id, "a");
  EXPECT_EQ(termin_zum_beginn(liste, START, {"a"}, {})->id, "b");
  EXPECT_EQ(termin_zum_beginn(liste, START, {"a", "b"}, {}), nullptr);
  // Each of these sets one condition and leaves the others at their defaults, which shows that any
  // one alone suppresses the question.
  EXPECT_EQ(termin_zum_beginn(liste, START, {}, {.fragen = false}), nullptr);
  EXPECT_EQ(termin_zum_beginn(liste, START, {}, {.gesperrt = true}), nullptr);
  EXPECT_EQ(termin_zum_beginn(liste, START, {}, {.einwilligung_offen = true}), nullptr);
}

TEST(Terminbeginn, TextMitTitelOderOhne) {
  texte::SPRACHE = texte::Sprache::De;
  auto t = meeting("m");
  EXPECT_EQ(beginn_text(t), "Jour fixe: mit Tandorel aufnehmen?");
  // A space and a no-break space: a title without visible characters counts as missing.
  t.titel = " \u00a0";
  EXPECT_EQ(beginn_text(t), "Termin ohne Titel: mit Tandorel aufnehmen?");
  texte::SPRACHE = texte::Sprache::En;
  EXPECT_EQ(beginn_text(t), "Untitled meeting: record with Tandorel?");
  // A plain TEST has no fixture to restore the global language, so it is set back by hand.
  texte::SPRACHE = texte::Sprache::De;
}

// The shell shows at most 255 UTF-16 units: a long title gives way, the question stays whole.
TEST(Terminbeginn, LangerTitelGekapptFrageBleibt) {
  const std::string emoji = "\xf0\x9f\x8e\x99";  // two UTF-16 units
  struct Fall {
    const char* was;
    texte::Sprache sprache;
    std::string titel;
    std::string erwartet;
  } faelle[] = {
      // ": mit Tandorel aufnehmen?" is 25 units: 230 for the title, 229 and "…" when cut; the
      // English question 23.
      {"fits exactly", texte::Sprache::De, std::string(230, 'x'), std::string(230, 'x') + ": mit Tandorel aufnehmen?"},
      {"one too many", texte::Sprache::De, std::string(231, 'x'),
       std::string(229, 'x') + "\xe2\x80\xa6: mit Tandorel aufnehmen?"},
      {"English", texte::Sprache::En, std::string(1000, 'x'),
       std::string(231, 'x') + "\xe2\x80\xa6: record with Tandorel?"},
      // 228 units, then a pair that would need 229 and 230 of the 229 left: it goes whole.
      {"a pair at the cut", texte::Sprache::De, std::string(228, 'x') + emoji + "yy",
       std::string(228, 'x') + "\xe2\x80\xa6: mit Tandorel aufnehmen?"},
  };
  for (const auto& f : faelle) {
    texte::SPRACHE = f.sprache;
    auto t = meeting("m");
    t.titel = f.titel;
    const std::string text = beginn_text(t);
    EXPECT_EQ(text, f.erwartet) << f.was;
    // Measured in UTF-16 units because bytes would mislead: in the "one too many" row the ellipsis
    // takes three bytes, making 257 bytes but 255 units. The row with the pair ends at 254, since
    // half a pair may not fill the last place.
    EXPECT_LE(utf8::utf16_laenge(text), BALLON_EINHEITEN) << f.was;
  }
  texte::SPRACHE = texte::Sprache::De;
}

TEST(Terminbeginn, TitelOhneSteuerzeichenUndRichtungswechsel) {
  texte::SPRACHE = texte::Sprache::De;
  auto t = meeting("m");
  // The literal is split because a hex escape takes in every hex digit that follows; unsplit, the
  // "e" of "evil" would become part of \xae. Tab and line feed turn into spaces and the direction
  // override disappears.
  t.titel = "Jour\tfixe\n\xe2\x80\xae" "evil";
  EXPECT_EQ(beginn_text(t), "Jour fixe evil: mit Tandorel aufnehmen?");
  // Nothing but control characters is no title.
  t.titel = "\t\r\n";
  EXPECT_EQ(beginn_text(t), "Termin ohne Titel: mit Tandorel aufnehmen?");
}

}  // namespace
}  // namespace kern::oberflaeche
