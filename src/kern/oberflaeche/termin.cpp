/*
 * Picks the meeting to offer for recording and words the question. The choice only reads
 * `gefragt`, so the caller has to add the id of a meeting it has offered, or the next call returns
 * it again.
 */
#include "kern/oberflaeche/termin.hpp"

#include "kern/texte.hpp"
#include "kern/utf8.hpp"

namespace kern::oberflaeche {

const schnittstelle::Termin* termin_zum_beginn(std::span<const schnittstelle::Termin> termine, std::uint64_t jetzt_ms,
                                               const std::set<std::string>& gefragt, const Beginnlage& lage) {
  if (!lage.fragen || lage.gesperrt || lage.einwilligung_offen) return nullptr;
  for (const schnittstelle::Termin& t : termine) {
    if (t.ganztags || t.aufnahme_id || t.aufnahme == "nein") continue;
    if (!t.join_url && t.teilnehmer == 0) continue;
    if (gefragt.contains(t.id)) continue;
    // The start is compared first because the unsigned difference would wrap for a future meeting.
    // One starting at 1,000,000 is offered up to and including 1,599,999, unless it ends earlier.
    if (t.start_ms <= jetzt_ms && jetzt_ms - t.start_ms <= ANGEBOT_MS && jetzt_ms < t.ende_ms) return &t;
  }
  return nullptr;
}

std::string beginn_text(const schnittstelle::Termin& termin) {
  const std::string titel = utf8::anzeigetext(termin.titel);
  if (utf8::trimmen(titel).empty())
    return texte::fuellen(texte::V::MitTandorelAufnehmen, texte::t(texte::T::TerminOhneTitel));
  // The title gets what the question leaves.
  const std::size_t frage = utf8::utf16_laenge(texte::fuellen(texte::V::MitTandorelAufnehmen, ""));
  // Guards the unsigned subtraction; a question of 30 units leaves 225.
  const std::size_t platz = BALLON_EINHEITEN > frage ? BALLON_EINHEITEN - frage : 0;
  return texte::fuellen(texte::V::MitTandorelAufnehmen, utf8::utf16_gekappt(titel, platz));
}

}  // namespace kern::oberflaeche
