#include "kern/oberflaeche/status.hpp"

#include "kern/texte.hpp"
#include "kern/zahl.hpp"

namespace kern::oberflaeche {

using texte::T;
using texte::V;

std::string zeit_text(std::uint64_t s) {
  if (s <= 3'599) return texte::fuellen(texte::neutral::ZEIT_ZWEITEILIG, s / 60, s % 60);
  return texte::fuellen(texte::neutral::ZEIT_DREITEILIG, s / 3'600, s / 60 % 60, s % 60);
}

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
  const std::string zeit = zeit_text(zahl::u64_gekappt(lage.aktiv_sekunden));
  return texte::fuellen(lage.aufnahme == Aufnahmelage::Pausiert ? V::Pausiert : V::NimmtAuf, zeit);
}

std::string tipp(std::string_view status) { return texte::fuellen(texte::neutral::MIT_DOPPELPUNKT, "Tandorel", status); }

std::string ende_text(std::uint64_t dauer_ms, std::size_t luecken) {
  std::string notiz;
  if (luecken == 1) notiz = texte::vorlage(V::EineLueckeVermerkt);
  if (luecken > 1) notiz = texte::fuellen(V::LueckenVermerkt, luecken);
  return texte::fuellen(V::AufgenommenWirdUebertragen, zeit_text(dauer_ms / 1'000), notiz);
}

}  // namespace kern::oberflaeche
