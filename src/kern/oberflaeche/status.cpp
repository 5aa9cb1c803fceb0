/*
 * Words the shell's state for the user: the status line, the tray tip built around such a line,
 * and the closing note of a recording. The functions only combine their arguments with the text
 * templates.
 */
#include "kern/oberflaeche/status.hpp"

#include <algorithm>

#include "kern/texte.hpp"
#include "kern/utf8.hpp"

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
                        lage.aktiv_ms ? texte::laufzeit_ms(*lage.aktiv_ms) : texte::laufzeit(lage.aktiv_sekunden));
}

std::string tipp(std::string_view status, std::string_view warnung) {
  std::string text = texte::fuellen(texte::neutral::MIT_DOPPELPUNKT, "Tandorel", utf8::anzeigetext(status));
  // Line by line: only the line feeds between the warnings stay.
  for (std::size_t anfang = 0; !warnung.empty() && anfang <= warnung.size();) {
    // Without a further line feed find gives npos, which min turns into the end of the text. For
    // "a\nb" the starts are 0 and 2; the next, 4, is past the size 3 and ends the loop.
    const std::size_t ende = std::min(warnung.find('\n', anfang), warnung.size());
    (text += '\n') += utf8::anzeigetext(warnung.substr(anfang, ende - anfang));
    anfang = ende + 1;
  }
  return text;
}

std::string ende_text(std::uint64_t dauer_ms, std::size_t luecken) {
  std::string notiz;
  // Without gaps the note stays empty and its place in the sentence vanishes.
  if (luecken == 1) notiz = texte::vorlage(V::EineLueckeVermerkt);
  if (luecken > 1) notiz = texte::fuellen(V::LueckenVermerkt, luecken);
  return texte::fuellen(V::AufgenommenWirdUebertragen, texte::laufzeit_ms(dauer_ms), notiz);
}

}  // namespace kern::oberflaeche
