#pragma once
// Which meeting to offer for recording when it starts.

#include <cstddef>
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

// UTF-16 units a balloon's text holds (NOTIFYICONDATAW's szInfo less its terminating zero); the
// shell cuts what is longer.
inline constexpr std::size_t BALLON_EINHEITEN = 255;

// "{}: mit Tandorel aufnehmen?" with the title as `utf8::anzeigetext` shows it, or the untitled
// text when it is blank. A long title is cut with "…" so that the whole text fits
// BALLON_EINHEITEN and the question stays whole.
std::string beginn_text(const schnittstelle::Termin& termin);

}  // namespace kern::oberflaeche
