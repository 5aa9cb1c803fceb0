/*
 * Makes the decisions of the program's start from plain values, without keeping state between
 * calls. The parsed command line feeds the choice of a test run; while one waits for its upload,
 * the recordings and the queue's state tell whether it is done or waits in vain. The instance name
 * is derived separately, from the data folder alone.
 */
#include "kern/oberflaeche/start.hpp"

#include <fmt/format.h>

#include "kern/sha256.hpp"
#include "kern/utf8.hpp"

#include <algorithm>
#include <limits>

namespace kern::oberflaeche {

// A value is not skipped after its flag was read, so the loop compares it with the flags as well.
Befehlszeile Befehlszeile::lesen(std::span<const std::string> argumente) {
  Befehlszeile z;
  for (std::size_t i = 0; i < argumente.size(); ++i) {
    const std::string& a = argumente[i];
    const bool folgt = i + 1 < argumente.size();
    if (a == ARG_AUTOSTART) z.autostart = true;
    if (a == ARG_SERVER && folgt && !z.server) z.server = argumente[i + 1];
    if (a == ARG_TESTLAUF && !z.testlauf) {
      z.testlauf = true;
      if (folgt) z.testlauf_wert = argumente[i + 1];
    }
  }
  return z;
}

std::optional<std::uint64_t> dezimal(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t wert = 0;
  constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto ziffer = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, as the product could wrap. After 1844674407370955161 a 5 still
    // fits and gives exactly the maximum, while a 6 is rejected.
    if (wert > (MAX - ziffer) / 10) return std::nullopt;
    wert = wert * 10 + ziffer;
  }
  return wert;
}

// The folder is checked before the number, so a test run without its own folder is refused even if
// its value is unusable. Zero seconds is a valid number.
Testlaufwahl testlauf_waehlen(const Befehlszeile& zeile, bool eigener_ordner) {
  if (!zeile.testlauf) return {};
  if (!eigener_ordner) return {Testlauf::OhneDatenordner, 0};
  if (!zeile.testlauf_wert) return {};
  const auto sekunden = dezimal(*zeile.testlauf_wert);
  if (!sekunden) return {};
  return {Testlauf::Ja, *sekunden};
}

bool testlauf_fertig(const std::vector<ablage::Aufnahme>& aufnahmen) {
  // all_of is true for an empty list, hence the separate test.
  return !aufnahmen.empty() && std::all_of(aufnahmen.begin(), aufnahmen.end(), [](const ablage::Aufnahme& a) {
    return a.lokal_fertig && (a.fertig_gemeldet || a.angehalten);
  });
}

std::optional<std::string> testlauf_vergeblich(const std::vector<ablage::Aufnahme>& aufnahmen,
                                               const warteschlange::Stand& stand, Anmeldephase anmeldung,
                                               std::string_view anmeldefehler) {
  if (testlauf_fertig(aufnahmen)) return std::nullopt;
  if (anmeldung == Anmeldephase::Fehlgeschlagen) return fmt::format("Anmeldung fehlgeschlagen: {}", anmeldefehler);
  // A sign-in under way may still bring an account, so the recordings must not be judged yet.
  if (anmeldung == Anmeldephase::Laeuft) return std::nullopt;
  for (const ablage::Aufnahme& a : aufnahmen) {
    if (a.fertig_gemeldet || a.angehalten) continue;
    if (!a.konto) return fmt::format("keine Anmeldung, Aufnahme {} wartet auf ein Konto", a.id);
    if (stand.abgewiesen.contains(a.konto)) return fmt::format("Token von Konto {} abgelehnt", *a.konto);
  }
  if (stand.unerreichbar) return fmt::format("Dienst nicht erreichbar: {}", stand.letzter_fehler.value_or("?"));
  return std::nullopt;
}

namespace {

// Ill-formed bytes count as one unit each, as their replacement would.
std::size_t utf16_einheiten(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto z = utf8::zeichen_bei(text, i);
    // Beyond 0xFFFF UTF-16 needs a surrogate pair, so such a character counts as two.
    n += z && z->wert > 0xFFFF ? 2 : 1;
    i += z ? z->laenge : 1;
  }
  return n;
}

}  // namespace

std::string instanz_name(std::string_view datenordner_utf8) {
  constexpr std::string_view PRAEFIX = "Local\\Tandorel-";
  std::string ordner(datenordner_utf8);
  // Windows allows no backslash in a mutex name after the "Local\" prefix.
  std::replace(ordner.begin(), ordner.end(), '\\', '/');
  // "C:\Daten\" is the folder "C:\Daten".
  while (ordner.size() > 1 && ordner.back() == '/') ordner.pop_back();
  std::string name = std::string(PRAEFIX) + ordner;
  // The limit covers the 15 units of the prefix too, leaving 244 for the folder. The hash is taken
  // after the clean-up, so both spellings of a separator still give one name.
  if (utf16_einheiten(name) > INSTANZ_NAME_MAX) name = std::string(PRAEFIX) + sha256::sha256_hex(ordner);
  return name;
}

}  // namespace kern::oberflaeche
