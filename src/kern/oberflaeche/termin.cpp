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
    if (t.start_ms <= jetzt_ms && jetzt_ms - t.start_ms <= ANGEBOT_MS && jetzt_ms < t.ende_ms) return &t;
  }
  return nullptr;
}

std::string beginn_text(const schnittstelle::Termin& termin) {
  const bool ohne_titel = utf8::trimmen(termin.titel).empty();
  return texte::fuellen(texte::V::MitTandorelAufnehmen,
                        ohne_titel ? std::string(texte::t(texte::T::TerminOhneTitel)) : termin.titel);
}

}  // namespace kern::oberflaeche
