/*
 * Checks how a WebView2 runtime is chosen from two registry entries, the machine's first and then
 * the user's. Each entry is turned into candidate folders, and the first one whose DLL exists
 * wins; otherwise the error collects a reason for each entry that had a version. The file check is
 * passed in as a function, so the tests describe a disk as a set of paths and need neither
 * registry nor files.
 */
#include "kern/portal/runtime.hpp"

#include <gtest/gtest.h>

#include <set>

#include "kern/utf8.hpp"

namespace kern::portal {
namespace {

// The path constants further down are built from these strings at start-up. Within one source file
// that happens in order of definition, so these must stay above them.
const std::string PROGRAMME = "C:\\Program Files (x86)";
const std::string LOKAL = "C:\\Users\\anna\\AppData\\Local";
constexpr std::string_view V = "131.0.2903.146";

// Spells out the folder layout independently of the tested code, so a wrong separator or folder
// name there shows up as a mismatch.
std::string ordner_in(const std::string& bekannt, std::string_view version) {
  return bekannt + "\\Microsoft\\EdgeWebView\\Application\\" + std::string(version);
}
std::string dll_in(const std::string& ordner) { return ordner + "\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"; }

const std::string M_ORDNER = ordner_in(PROGRAMME, V);
const std::string M_DLL = dll_in(M_ORDNER);
const std::string N_ORDNER = ordner_in(LOKAL, V);
const std::string N_DLL = dll_in(N_ORDNER);

// The registered folder comes last here, unlike in Installation, so that most rows can leave it
// out.
Installation inst(std::optional<std::string> version, const std::string& bekannt,
                  std::optional<std::string> ordner = std::nullopt) {
  return {std::move(version), std::move(ordner), bekannt};
}

TEST(RuntimeWaehlen, Faelle) {
  const std::string neuer = ordner_in(PROGRAMME, "131.0.2903.150");
  struct Fall {
    const char* was;
    Registerwerte werte;
    std::set<std::string> dateien;
    std::expected<Runtime, std::string> erwartet;
  } faelle[] = {
      {"nothing in the registry", {}, {M_DLL}, std::unexpected("keine Runtime (nicht installiert)")},
      {"per machine",
       {inst(std::string(V), PROGRAMME), inst(std::nullopt, LOKAL)},
       {M_DLL},
       Runtime{std::string(V), M_ORDNER, M_DLL, false}},
      {"machine 0.0.0.0, the real version per user",
       {inst("0.0.0.0", PROGRAMME), inst(std::string(V), LOKAL)},
       {N_DLL},
       Runtime{std::string(V), N_ORDNER, N_DLL, true}},
      {"both: the machine first",
       {inst(std::string(V), PROGRAMME), inst(std::string(V), LOKAL)},
       {M_DLL, N_DLL},
       Runtime{std::string(V), M_ORDNER, M_DLL, false}},
      {"machine without its DLL, user serves",
       {inst(std::string(V), PROGRAMME), inst(std::string(V), LOKAL)},
       {N_DLL},
       Runtime{std::string(V), N_ORDNER, N_DLL, true}},
      {"empty version",
       {inst("", PROGRAMME), inst(std::nullopt, LOKAL)},
       {M_DLL},
       std::unexpected("keine Runtime (nicht installiert)")},
      {"the registered folder when the version's folder lacks the DLL",
       {inst(std::string(V), PROGRAMME, neuer + "\\"), {}},
       {dll_in(neuer)},
       Runtime{"131.0.2903.150", neuer, dll_in(neuer), false}},
      {"a registered folder not named after a version",
       {inst(std::string(V), "", "D:\\WebView\\aktuell"), {}},
       {dll_in("D:\\WebView\\aktuell")},
       Runtime{std::string(V), "D:\\WebView\\aktuell", dll_in("D:\\WebView\\aktuell"), false}},
      {"a known folder ending in a backslash",
       {inst(std::string(V), PROGRAMME + "\\"), {}},
       {M_DLL},
       Runtime{std::string(V), M_ORDNER, M_DLL, false}},
      {"the oldest version that serves",
       {inst("86.0.616.0", PROGRAMME), {}},
       {dll_in(ordner_in(PROGRAMME, "86.0.616.0"))},
       Runtime{"86.0.616.0", ordner_in(PROGRAMME, "86.0.616.0"), dll_in(ordner_in(PROGRAMME, "86.0.616.0")), false}},
      {"DLL missing",
       {inst(std::string(V), PROGRAMME), inst(std::nullopt, LOKAL)},
       {},
       std::unexpected("keine Runtime (systemweit: " + M_DLL + " fehlt)")},
      {"too old",
       {inst("85.0.564.40", PROGRAMME), {}},
       {dll_in(ordner_in(PROGRAMME, "85.0.564.40"))},
       std::unexpected("keine Runtime (systemweit: Version 85.0.564.40 zu alt)")},
      {"two versions of the version",
       {inst("131.0", PROGRAMME), inst("131.0.2903.146 ", LOKAL)},
       {},
       std::unexpected(
           "keine Runtime (systemweit: Version 131.0 unlesbar; Benutzer: Version 131.0.2903.146  unlesbar)")},
      {"no folder known",
       {inst(std::string(V), ""), {}},
       {},
       std::unexpected("keine Runtime (systemweit: Ordner unbekannt)")},
      {"both broken",
       {inst("80.0.0.0", PROGRAMME), inst(std::string(V), LOKAL)},
       {},
       std::unexpected("keine Runtime (systemweit: Version 80.0.0.0 zu alt; Benutzer: " + N_DLL + " fehlt)")},
  };
  for (const auto& f : faelle) {
    // Only paths listed in the row exist, so a differently built path fails like a missing DLL.
    const auto ergebnis = runtime_waehlen(f.werte, [&](const std::string& pfad) { return f.dateien.contains(pfad); });
    // The message has to test the result first, since reading the value of a failed std::expected
    // is undefined.
    EXPECT_EQ(ergebnis, f.erwartet) << f.was << ": " << (ergebnis ? ergebnis->dll : ergebnis.error());
  }
}

// A folder the registry does not name by an absolute local path is never looked into, even when a
// DLL is waiting there.
TEST(RuntimeWaehlen, NurAbsoluteOrdner) {
  // In order: a relative path, a network share, a parent step, a current-folder step, forward
  // slashes, a drive without a backslash, and a digit as drive letter.
  const std::string ordner[] = {
      "EdgeWebView\\131.0.2903.146",
      "\\\\server\\freigabe\\131.0.2903.146",
      "C:\\Program Files (x86)\\Microsoft\\..\\..\\Users\\anna\\131.0.2903.146",
      "C:\\x\\.\\131.0.2903.146",
      "C:/Program Files (x86)/131.0.2903.146",
      "C:131.0.2903.146",
      "1:\\131.0.2903.146",
  };
  for (const std::string& o : ordner) {
    // The check says yes to everything, so a folder wrongly let through would win. Recording the
    // paths also catches a lookup whose answer is then ignored. The known folder is relative too,
    // which leaves no usable candidate.
    std::vector<std::string> gefragt;
    const auto ergebnis =
        runtime_waehlen({inst(std::string(V), "Program Files (x86)", o), {}}, [&](const std::string& pfad) {
          gefragt.push_back(pfad);
          return true;
        });
    EXPECT_EQ(ergebnis, std::unexpected("keine Runtime (systemweit: Ordner unbekannt)")) << o;
    EXPECT_TRUE(gefragt.empty()) << o;
  }
}

// The version text comes from outside and ends up in the message, so it is limited to 40
// characters: of the 60 nines 40 remain, and the invalid byte after them is cut off.
TEST(RuntimeWaehlen, UnlesbareVersionGekuerztUndGueltig) {
  const std::string lang = std::string(60, '9') + "\xff";
  const auto ergebnis = runtime_waehlen({inst(lang, PROGRAMME), {}}, [](const std::string&) { return true; });
  ASSERT_FALSE(ergebnis);
  EXPECT_EQ(ergebnis.error(), "keine Runtime (systemweit: Version " + std::string(40, '9') + " unlesbar)");
  // This text is shorter than the limit, so cutting cannot remove its incomplete UTF-8 sequence;
  // the message must be made valid in another way.
  EXPECT_TRUE(utf8::gueltig(
      runtime_waehlen({inst("1.2.3.\xc3", PROGRAMME), {}}, [](const std::string&) { return true; }).error()));
}

}  // namespace
}  // namespace kern::portal
