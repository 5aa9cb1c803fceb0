#pragma once
// The tray menu as data: built anew from the shell's state each time it opens, so its content is
// one pure function. The Windows layer only turns the entries into a popup menu.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kern/ablage/aufnahme.hpp"
#include "kern/konten/konten.hpp"
#include "kern/oberflaeche/auswahl.hpp"
#include "kern/oberflaeche/status.hpp"
#include "kern/schnittstelle/termin.hpp"
#include "kern/warteschlange/warteschlange.hpp"

namespace kern::oberflaeche {

// The fixed command numbers. 0 and 16 to 99 do nothing.
enum Befehl : std::uint16_t {
  EINWILLIGUNG = 1,
  PAUSE = 2,
  BEENDEN = 3,
  ANMELDEN = 4,
  PROTOKOLL = 5,
  APP_BEENDEN = 6,
  GERAETEWECHSEL = 7,
  LEISTE = 8,
  NOTIZ = 9,
  TERMIN_FRAGEN = 10,
  AUTOSTART = 11,
  MIKROFON_KOMMUNIKATION = 12,
  MIKROFON_STANDARD = 13,
  PORTAL = 14,
  EINSTELLUNGEN = 15,
};

// Commands 100 + i to 600 + i name entry i of one of the menu's lists.
enum class Liste : std::uint8_t { Aufnahme = 1, Konto, Abmelden, Fortsetzen, Mikrofon, Termin };
inline constexpr std::uint16_t listenbefehl(Liste liste, std::size_t i) {
  return static_cast<std::uint16_t>(static_cast<std::uint16_t>(liste) * 100 + i);
}
struct Listeneintrag {
  Liste liste;
  std::size_t index;
};
// The list entry a command names; none for the fixed commands and the unused numbers.
std::optional<Listeneintrag> listeneintrag(std::uint32_t befehl);

inline constexpr std::size_t MENUE_AUFNAHMEN = 8;
inline constexpr std::size_t MENUE_TERMINE = 8;
inline constexpr std::size_t MENUE_MIKROFONE = MIKROFONE_HOECHSTENS;

struct Eintrag {
  enum class Art : std::uint8_t { Befehl, Trenner, Untermenue };
  Art art = Art::Befehl;
  std::string text;
  // 0 for lines that only inform.
  std::uint16_t befehl = 0;
  bool grau = false;
  bool haken = false;
  // The bold entry a double click would choose.
  bool standard = false;
  std::vector<Eintrag> unter;

  bool operator==(const Eintrag&) const = default;
};

// Local hour and minute of a UTC time in milliseconds since 1970.
struct Uhrzeit {
  unsigned stunde = 0;
  unsigned minute = 0;
};

struct Menuelage {
  std::string status;
  Aufnahmelage aufnahme = Aufnahmelage::Keine;
  // "TANDOREL_DATEN" exists: the test command is offered.
  bool testumgebung = false;
  warteschlange::Stand stand;
  const konten::Konten* konten = nullptr;
  // The store's records, newest first.
  std::vector<ablage::Aufnahme> aufnahmen;
  std::vector<schnittstelle::Termin> termine;
  std::optional<std::string> kalender_status;
  std::uint64_t jetzt_ms = 0;
  std::function<Uhrzeit(std::uint64_t utc_ms)> ortszeit;
  Mikrofonlage mikrofon;
  bool leiste = false;
  bool termin_fragen = false;
  Autostartlage autostart = Autostartlage::Aus;
};

struct Menue {
  std::vector<Eintrag> eintraege;
  // What the list commands refer to, in menu order.
  std::vector<ablage::Aufnahme> aufnahmen;
  std::vector<std::string> konten;
  std::vector<std::string> fortsetzen;
  std::vector<std::string> mikrofone;
  std::vector<std::string> termine;
};

// Every entry's text as `utf8::anzeigetext` shows it.
Menue menue_bauen(const Menuelage& lage);

// The meeting's line in the menu: "hh:mm Titel", with the objection when it must not be recorded.
// The title as it came: `menue_bauen` cleans every entry.
std::string termin_zeile(const schnittstelle::Termin& termin, Uhrzeit beginn);

}  // namespace kern::oberflaeche
