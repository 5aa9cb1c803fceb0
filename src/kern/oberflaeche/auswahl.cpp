/*
 * Builds the texts a user chooses from: the microphone list, and an account's label with a note
 * when its sign-in was refused.
 */
#include "kern/oberflaeche/auswahl.hpp"

#include <algorithm>

#include "kern/texte.hpp"

namespace kern::oberflaeche {

using texte::T;

namespace {

// A missing or empty name leaves the label alone, without a dangling colon.
std::string mit_name(T::Id text, const std::optional<std::string>& name) {
  if (!name || name->empty()) return std::string(texte::t(text));
  return texte::fuellen(texte::neutral::MIT_DOPPELPUNKT, texte::t(text), *name);
}

}  // namespace

std::vector<Wahl> mikrofon_wahlen(const Mikrofonlage& lage) {
  std::vector<Wahl> w;
  // These two come first even with no device present, so the list is never empty. The limit below
  // counts devices only.
  w.push_back({"kommunikation", mit_name(T::Kommunikationsgeraet, lage.kommunikation)});
  w.push_back({"standard", mit_name(T::Standardgeraet, lage.standard)});
  for (std::size_t i = 0; i < std::min(lage.geraete.size(), MIKROFONE_HOECHSTENS); ++i) {
    const auto& g = lage.geraete[i];
    w.push_back({g.id, g.name.empty() ? g.id : g.name});
  }
  return w;
}

std::string konto_text(const konten::Konto& konto, const warteschlange::Stand& stand) {
  std::string text = konto.anzeige();
  if (stand.abgewiesen.contains(warteschlange::Konto(konto.id)))
    text = texte::fuellen(texte::neutral::MIT_KLAMMER, text, texte::t(T::AnmeldungAbgelaufen));
  return text;
}

}  // namespace kern::oberflaeche
