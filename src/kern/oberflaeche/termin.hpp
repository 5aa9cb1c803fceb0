#pragma once
// Which meeting to offer for recording when it starts.

#include <cstdint>
#include <set>
#include <span>
#include <string>

#include "kern/schnittstelle/termin.hpp"

namespace kern::oberflaeche {

// A meeting is offered from its start until just before ten minutes after it.
inline constexpr std::uint64_t ANGEBOT_MS = 599'999;

struct Beginnlage {
  // The setting "terminFragen".
  bool fragen = true;
  // A recording runs or is being finished.
  bool gesperrt = false;
  bool einwilligung_offen = false;
};

// The first meeting of the list worth offering now, or none: never an all-day one, one the
// service already records, one that must not be recorded, one without link and attendees, or one
// offered before in this run.
const schnittstelle::Termin* termin_zum_beginn(std::span<const schnittstelle::Termin> termine, std::uint64_t jetzt_ms,
                                               const std::set<std::string>& gefragt, const Beginnlage& lage);

// "{}: mit Tandorel aufnehmen?" with the title, or the untitled text when it is blank.
std::string beginn_text(const schnittstelle::Termin& termin);

}  // namespace kern::oberflaeche
