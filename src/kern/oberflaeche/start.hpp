#pragma once
// Decisions of the program's start that need no Windows: the command line, the test run and the
// name that keeps one instance per data folder.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kern/ablage/aufnahme.hpp"
#include "kern/warteschlange/warteschlange.hpp"

namespace kern::oberflaeche {

inline constexpr std::string_view ARG_AUTOSTART = "--autostart";
inline constexpr std::string_view ARG_SERVER = "--server";
inline constexpr std::string_view ARG_TESTLAUF = "--testlauf";

// The arguments after the program path, compared byte for byte; their order does not matter.
struct Befehlszeile {
  bool autostart = false;
  // The value after the first "--server" that has one.
  std::optional<std::string> server;
  // "--testlauf" was given; its value when one follows.
  bool testlauf = false;
  std::optional<std::string> testlauf_wert;

  static Befehlszeile lesen(std::span<const std::string> argumente);
};

// An unsigned 64-bit decimal: an optional "+", then digits only, without overflow.
std::optional<std::uint64_t> dezimal(std::string_view text);

enum class Testlauf : std::uint8_t {
  Keiner,            // no "--testlauf", or one without a usable number: start normally
  OhneDatenordner,   // refused: the test run records into a data folder of its own only
  Ja,
};
struct Testlaufwahl {
  Testlauf art = Testlauf::Keiner;
  std::uint64_t sekunden = 0;
};
// `eigener_ordner`: "TANDOREL_DATEN" is set and not empty.
Testlaufwahl testlauf_waehlen(const Befehlszeile& zeile, bool eigener_ordner);

// The test run has nothing left to wait for: at least one recording, and every one ended and
// reported (or stopped for good).
bool testlauf_fertig(const std::vector<ablage::Aufnahme>& aufnahmen);

// The test run's own sign-in, when it started without an account.
enum class Anmeldephase : std::uint8_t {
  Keine,  // none needed, or it has ended with an account
  Laeuft,
  Fehlgeschlagen,
};

// Why waiting for the upload is in vain, so the test run stops at once with the reason; none while
// it may still come. Read the sign-in's phase before the recordings: an account that a sign-in
// brought is in the records by the time its phase has ended.
std::optional<std::string> testlauf_vergeblich(const std::vector<ablage::Aufnahme>& aufnahmen,
                                               const warteschlange::Stand& stand, Anmeldephase anmeldung,
                                               std::string_view anmeldefehler);

// The mutex that keeps one instance per data folder: "Local\Tandorel-{}" with the folder's full
// path, case-folded by the caller with the system's rules, without trailing separators and with
// every backslash turned into "/". A name that would pass the system's limit of 259 UTF-16 units
// carries the path's SHA-256 instead.
inline constexpr std::size_t INSTANZ_NAME_MAX = 259;
std::string instanz_name(std::string_view datenordner_utf8);

}  // namespace kern::oberflaeche
