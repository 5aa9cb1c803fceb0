/*
 * Checks how start-up turns command-line arguments into decisions, mostly through tables whose
 * rows pair an input with the expected answer. Befehlszeile::lesen keeps the text after --testlauf
 * unparsed, so testlauf_waehlen can later tell a missing data folder from a value that is no
 * number. The other tests cover when a test run has finished, when further waiting is pointless
 * and why, and how a data folder becomes an instance name. The inputs are passed in as arguments,
 * so no case depends on an earlier one.
 */
#include "kern/oberflaeche/start.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kern::oberflaeche {
namespace {

// Options are found at any position and must match in case; unknown arguments are skipped. The
// first complete pair wins: "--server a --server b" gives "a", and a trailing --server without a
// value leaves that "a" in place.
TEST(Befehlszeile, ArgumenteUeberallUndDasErsteServerPaarGilt) {
  struct Fall {
    std::vector<std::string> args;
    bool autostart;
    std::optional<std::string> server;
    bool testlauf;
    // Stays text at this stage. "--testlauf" alone sets testlauf but leaves this empty, and the
    // two facts are judged separately later.
    std::optional<std::string> wert;
  } faelle[] = {
      {{}, false, std::nullopt, false, std::nullopt},
      {{"--autostart"}, true, std::nullopt, false, std::nullopt},
      {{"x", "--autostart", "y"}, true, std::nullopt, false, std::nullopt},
      {{"--AUTOSTART"}, false, std::nullopt, false, std::nullopt},
      {{"--server", "a.example"}, false, "a.example", false, std::nullopt},
      {{"--server"}, false, std::nullopt, false, std::nullopt},
      {{"x", "--server"}, false, std::nullopt, false, std::nullopt},
      {{"--server", "a", "--server", "b"}, false, "a", false, std::nullopt},
      {{"--server", "a", "--server"}, false, "a", false, std::nullopt},
      {{"--testlauf", "9", "--server", "h"}, false, "h", true, "9"},
      {{"--testlauf"}, false, std::nullopt, true, std::nullopt},
      {{"--testlauf", "3", "--testlauf", "4"}, false, std::nullopt, true, "3"},
  };
  for (const auto& f : faelle) {
    const auto z = Befehlszeile::lesen(f.args);
    const std::string fall = ::testing::PrintToString(f.args);
    EXPECT_EQ(z.autostart, f.autostart) << fall;
    EXPECT_EQ(z.server, f.server) << fall;
    EXPECT_EQ(z.testlauf, f.testlauf) << fall;
    EXPECT_EQ(z.testlauf_wert, f.wert) << fall;
  }
}

// The whole text must be decimal digits after at most one plus sign; spaces, units and hex
// prefixes give no value. The largest uint64 and the number after it both have 20 digits, so
// length alone cannot detect overflow: 18446744073709551616 must be refused, not wrap to 0.
TEST(Befehlszeile, SekundenDesTestlaufs) {
  struct Fall {
    const char* text;
    std::optional<std::uint64_t> wert;
  } faelle[] = {
      {"9", 9},
      {"+9", 9},
      {"007", 7},
      {"0", 0},
      {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-1", std::nullopt},
      {" 9", std::nullopt},
      {"9s", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const auto& f : faelle) EXPECT_EQ(dezimal(f.text), f.wert) << '"' << f.text << '"';
}

TEST(Befehlszeile, TestlaufNurMitEigenemDatenordnerUndZahl) {
  // Taking the vector by value lets each call pass a braced list, an empty one included.
  const auto mit = [](std::vector<std::string> args) { return Befehlszeile::lesen(args); };
  EXPECT_EQ(testlauf_waehlen(mit({}), true).art, Testlauf::Keiner);
  // The folder is judged before the number, so a missing folder is reported whether or not "9"
  // follows.
  EXPECT_EQ(testlauf_waehlen(mit({"--testlauf", "9"}), false).art, Testlauf::OhneDatenordner);
  // The refusal is logged even when no number follows.
  EXPECT_EQ(testlauf_waehlen(mit({"--testlauf"}), false).art, Testlauf::OhneDatenordner);
  // With the folder in place, a missing or unreadable number means no test run at all, the same
  // answer as without the option.
  EXPECT_EQ(testlauf_waehlen(mit({"--testlauf"}), true).art, Testlauf::Keiner);
  EXPECT_EQ(testlauf_waehlen(mit({"--testlauf", "neun"}), true).art, Testlauf::Keiner);
  const auto ja = testlauf_waehlen(mit({"--testlauf", "+9"}), true);
  EXPECT_EQ(ja.art, Testlauf::Ja);
  EXPECT_EQ(ja.sekunden, 9u);
}

// Each recording must be finished locally and, besides that, be either reported or halted. One
// that meets only half of this keeps the whole run going.
TEST(Testlauf, FertigWennJedeAufnahmeBeendetUndGemeldetOderAngehalten) {
  const auto aufnahme = [](bool lokal, bool gemeldet, bool angehalten) {
    ablage::Aufnahme a;
    a.lokal_fertig = lokal;
    a.fertig_gemeldet = gemeldet;
    a.angehalten = angehalten;
    return a;
  };
  // An empty list needs its own answer: a plain "all are done" test would be true for it and end
  // the run before the first recording exists.
  EXPECT_FALSE(testlauf_fertig({}));
  EXPECT_TRUE(testlauf_fertig({aufnahme(true, true, false)}));
  EXPECT_TRUE(testlauf_fertig({aufnahme(true, false, true), aufnahme(true, true, false)}));
  EXPECT_FALSE(testlauf_fertig({aufnahme(true, true, false), aufnahme(true, false, false)}));
  // Being reported does not make up for a recording that is not finished locally.
  EXPECT_FALSE(testlauf_fertig({aufnahme(false, true, false)}));
}

// An empty result means keep waiting; a text means give up and say why. A rejected token counts
// only for recordings of that account: with "k" rejected, a recording of "k" ends the wait, while
// one of "j" does not.
TEST(Testlauf, WartenIstVergeblichMitGrund) {
  // Finished locally but not reported, so the outcome hangs on the account, the queue state and
  // the sign-in phase.
  const auto offen = [](std::optional<std::string> konto) {
    ablage::Aufnahme a;
    a.id = "r";
    a.lokal_fertig = true;
    a.konto = std::move(konto);
    return a;
  };
  // Has no account and is paired below with an unreachable service and a failed sign-in, so only
  // its reported state can explain the empty result.
  ablage::Aufnahme fertig = offen(std::nullopt);
  fertig.fertig_gemeldet = true;
  warteschlange::Stand still;
  warteschlange::Stand weg;
  weg.unerreichbar = true;
  weg.letzter_fehler = "Netz: 12029";
  warteschlange::Stand abgewiesen;
  abgewiesen.abgewiesen = {std::string("k")};
  using P = Anmeldephase;
  struct Fall {
    std::vector<ablage::Aufnahme> aufnahmen;
    warteschlange::Stand stand;
    P phase;
    std::optional<std::string> grund;
  } faelle[] = {
      {{offen("k")}, still, P::Keine, std::nullopt},
      // A sign-in that runs may still bring the account.
      {{offen(std::nullopt)}, still, P::Laeuft, std::nullopt},
      {{offen(std::nullopt)}, still, P::Keine, "keine Anmeldung, Aufnahme r wartet auf ein Konto"},
      {{offen(std::nullopt)}, still, P::Fehlgeschlagen, "Anmeldung fehlgeschlagen: Code abgelaufen"},
      {{offen("k")}, abgewiesen, P::Keine, "Token von Konto k abgelehnt"},
      {{offen("j")}, abgewiesen, P::Keine, std::nullopt},
      {{offen("k")}, weg, P::Keine, "Dienst nicht erreichbar: Netz: 12029"},
      // What has arrived has arrived, whatever went wrong since.
      {{fertig}, weg, P::Fehlgeschlagen, std::nullopt},
  };
  for (const Fall& f : faelle) {
    // Every row passes the same sign-in error, yet it may appear only where the phase is
    // Fehlgeschlagen and a recording still lacks an account.
    EXPECT_EQ(testlauf_vergeblich(f.aufnahmen, f.stand, f.phase, "Code abgelaufen"), f.grund)
        << f.grund.value_or("(weiter warten)");
  }
}

// Windows reserves the backslash in kernel object names for the prefix, here "Local\", so those in
// the path become forward slashes. Different folders keep different names.
TEST(Instanz, NameJeDatenordnerMitSchraegstrichen) {
  EXPECT_EQ(instanz_name("C:\\Users\\ana\\AppData\\Local\\Tandorel"), "Local\\Tandorel-C:/Users/ana/AppData/Local/Tandorel");
  EXPECT_EQ(instanz_name("Z:/tmp/a"), "Local\\Tandorel-Z:/tmp/a");
  EXPECT_NE(instanz_name("C:\\a"), instanz_name("C:\\b"));
  // One folder, one name, however it was written (the caller folds the case).
  EXPECT_EQ(instanz_name("C:\\DATEN\\"), instanz_name("C:\\DATEN"));
  // Both spellings come down to C:/DATEN: separators are unified and all the trailing ones
  // removed, not just one.
  EXPECT_EQ(instanz_name("C:\\DATEN\\\\"), instanz_name("C:/DATEN"));
}

TEST(Instanz, LangeNamenTragenDenHashDesPfads) {
  const std::string prefix = "Local\\Tandorel-";
  // 259 UTF-16 units in all is the limit; a character beyond the BMP counts twice.
  const std::string passt(INSTANZ_NAME_MAX - prefix.size(), 'a');
  // The prefix takes 15 units, which leaves 244 for the path. Exactly 244 still go in readable
  // form.
  EXPECT_EQ(instanz_name(passt), prefix + passt);
  const std::string zu_lang = passt + "a";
  // 243 letters and one emoji are 244 characters but 245 UTF-16 units, so a count by characters
  // would wrongly let it pass.
  const std::string emoji = std::string(INSTANZ_NAME_MAX - prefix.size() - 1, 'a') + "\U0001F600";
  for (const std::string& pfad : {zu_lang, emoji}) {
    const std::string name = instanz_name(pfad);
    EXPECT_EQ(name.size(), prefix.size() + 64) << name;
    EXPECT_TRUE(name.starts_with(prefix));
    // The trailing separator has to go before hashing, or one folder would get two names.
    EXPECT_EQ(name, instanz_name(pfad + "\\"));
  }
  // The paths differ only at the very end, so cutting them off instead of hashing would make them
  // collide.
  EXPECT_NE(instanz_name(zu_lang), instanz_name(zu_lang + "b"));
}

}  // namespace
}  // namespace kern::oberflaeche
