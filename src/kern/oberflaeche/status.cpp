#include "kern/oberflaeche/status.hpp"

#include "kern/texte.hpp"

namespace kern::oberflaeche {

using texte::T;
using texte::V;

std::string statuszeile(const Statuslage& lage) {
  switch (lage.aufnahme) {
    case Aufnahmelage::Abschluss:
      return std::string(texte::t(T::AufnahmeWirdAbgeschlossen));
    case Aufnahmelage::Keine:
      return std::string(texte::t(lage.angemeldet ? T::Bereit : T::NichtAngemeldet));
    case Aufnahmelage::Laeuft:
    case Aufnahmelage::Pausiert:
      break;
  }
  return texte::fuellen(lage.aufnahme == Aufnahmelage::Pausiert ? V::Pausiert : V::NimmtAuf,
                        texte::laufzeit(lage.aktiv_sekunden));
}

std::string tipp(std::string_view status, std::string_view warnung) {
  std::string text = texte::fuellen(texte::neutral::MIT_DOPPELPUNKT, "Tandorel", status);
  if (!warnung.empty()) (text += '\n') += warnung;
  return text;
}

std::string ende_text(std::uint64_t dauer_ms, std::size_t luecken) {
  std::string notiz;
  if (luecken == 1) notiz = texte::vorlage(V::EineLueckeVermerkt);
  if (luecken > 1) notiz = texte::fuellen(V::LueckenVermerkt, luecken);
  return texte::fuellen(V::AufgenommenWirdUebertragen, texte::laufzeit(static_cast<double>(dauer_ms / 1'000)), notiz);
}

}  // namespace kern::oberflaeche
