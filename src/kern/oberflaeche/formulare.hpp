#pragma once
// The dialog windows as data: every control with its kind, id, text, font and place, computed
// from the scale factor and the measured heights of wrapped texts. The Windows layer creates the
// window and measures; it carries out what these functions decide.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kern/oberflaeche/auswahl.hpp"
#include "kern/texte.hpp"

namespace kern::oberflaeche {

// Control ids, grouped by window.
namespace id {
// Consent dialog.
inline constexpr int EINWILLIGUNG_KOPIEREN = 101;
inline constexpr int EINWILLIGUNG_TITEL = 102;
inline constexpr int EINWILLIGUNG_HAKEN = 103;
inline constexpr int EINWILLIGUNG_STATUS = 104;
inline constexpr int EINWILLIGUNG_ABBRECHEN = 105;
inline constexpr int EINWILLIGUNG_START = 106;
inline constexpr int EINWILLIGUNG_SATZ = 107;
// Sign-in window.
inline constexpr int ANMELDUNG_SERVER = 201;
inline constexpr int ANMELDUNG_CODE = 202;
inline constexpr int ANMELDUNG_STATUS = 203;
inline constexpr int ANMELDUNG_CODE_ANFORDERN = 204;
inline constexpr int ANMELDUNG_OEFFNEN = 205;
inline constexpr int ANMELDUNG_KOPIEREN = 206;
inline constexpr int ANMELDUNG_SCHLIESSEN = 207;
// Note window.
inline constexpr int NOTIZ_FELD = 301;
inline constexpr int NOTIZ_STATUS = 302;
inline constexpr int NOTIZ_SCHLIESSEN = 303;
inline constexpr int NOTIZ_SPEICHERN = 304;
// Settings dialog.
inline constexpr int EINSTELLUNGEN_KONTO = 401;
inline constexpr int EINSTELLUNGEN_HINZUFUEGEN = 402;
inline constexpr int EINSTELLUNGEN_ABMELDEN = 403;
inline constexpr int EINSTELLUNGEN_AUTOSTART = 404;
inline constexpr int EINSTELLUNGEN_LEISTE = 405;
inline constexpr int EINSTELLUNGEN_TERMIN = 406;
inline constexpr int EINSTELLUNGEN_MIKROFON = 407;
inline constexpr int EINSTELLUNGEN_SPRACHE = 408;
inline constexpr int EINSTELLUNGEN_HILFE = 409;
inline constexpr int EINSTELLUNGEN_DATENSCHUTZ = 410;
inline constexpr int EINSTELLUNGEN_IMPRESSUM = 411;
inline constexpr int EINSTELLUNGEN_PROTOKOLL = 412;
inline constexpr int EINSTELLUNGEN_SCHLIESSEN = 413;
// Controls without id.
inline constexpr int KEINE = -1;
}  // namespace id

enum class Schrift : std::uint8_t { Text, Ueberschrift, Code, Klein, Fett };

// Character heights at 100 % in pixels.
inline constexpr double SCHRIFT_PUNKTE[] = {13.333333, 20.0, 29.333334, 12.0, 13.333333};

enum class Art : std::uint8_t {
  Text,           // static text, no prefix characters
  TextMitte,      // the same, centred
  Feld,           // one-line edit field
  Lesefeld,       // read-only edit field with several lines
  Knopf,          // push button
  Standardknopf,  // the push button Enter means
  Haken,          // check box whose text may wrap
  Liste,          // drop-down list
};

struct Element {
  Art art = Art::Text;
  int id = id::KEINE;
  std::string text;
  Schrift schrift = Schrift::Text;
  int x = 0;
  int y = 0;
  int breite = 0;
  int hoehe = 0;
  bool aktiv = true;
  bool angehakt = false;
  // Drop-down lists: the items, the selected one and the width of the opened list.
  std::vector<std::string> eintraege;
  std::optional<std::size_t> auswahl;
  int liste_breite = 0;
  // Edit fields: the most UTF-16 units the field takes; 0 for the control's default.
  std::size_t grenze = 0;

  bool operator==(const Element&) const = default;
};

enum class Formart : std::uint8_t { Einwilligung, Notiz, Anmeldung, Einstellungen };

// What the window is created with: its title, its width and initial client height at 100 %, and
// whether it stays above other windows.
struct Kopf {
  texte::T::Id titel;
  int breite = 0;
  int anfangshoehe = 0;
  bool obenauf = true;
};
Kopf kopf(Formart art);

struct Form {
  std::vector<Element> elemente;
  // The client height the content needs.
  int hoehe = 0;

  const Element* element(int steuer_id) const;
};

// Measuring on the window's device context: the height of a text wrapped at a width, and the
// width of a text on one line.
struct Messung {
  std::function<int(std::string_view text, Schrift schrift, int breite)> hoehe;
  std::function<int(std::string_view text, Schrift schrift)> breite;
};

Form einwilligung(float s, const Messung& m, std::string_view satz);
Form notiz(float s, const Messung& m);
Form anmeldung(float s, const Messung& m, std::string_view server);

// What the settings dialog is built from, made fresh for each build.
struct EinstellungenAnzeige {
  std::vector<std::string> konten;
  std::optional<std::size_t> konto_auswahl;
  std::vector<std::string> mikrofone;
  std::optional<std::size_t> mikrofon_auswahl;
  // A recording runs or is being finished.
  bool gesperrt = false;
  Autostartlage autostart = Autostartlage::Aus;
  bool leiste = false;
  bool termin_fragen = false;
  // 1 for "de", 2 for "en", 0 otherwise.
  int sprache = 0;
};
Form einstellungen(float s, const Messung& m, const EinstellungenAnzeige& a);

// The web pages behind the settings dialog's buttons 409 (help), 410 (privacy) and 411 (legal
// notice), in the interface language; empty for any other id.
inline constexpr std::string_view HILFE_SEITE = "https://hilfe.tandorel.de";
inline constexpr std::string_view WEBSEITE = "https://www.tandorel.de";
std::string seite(int steuer_id, texte::Sprache sprache);

// The language list's position for a setting value, and back.
int sprachposition(std::string_view einstellung);
std::string_view sprachwert(std::optional<std::size_t> position);

// Fields whose text ends up in files or requests, and what each keeps.
enum class Feld : std::uint8_t { Titel, Notiz, Server };
inline constexpr std::size_t TITEL_ZEICHEN = 200;
inline constexpr std::size_t SERVER_BYTES = 2'048;
// The part of `text` the field keeps: a title 200 and a note 2,000 Unicode scalar values, a server
// address 2,048 bytes, never splitting a character.
std::string_view gekuerzt(Feld feld, std::string_view text);

// The title of a recording the user gave none, from the local date and time.
std::string standardtitel(int jahr, int monat, int tag, int stunde, int minute);

// The note window's status line after the save of a note. `position_ms` is where the note went,
// `anzahl` the notes the recording holds now.
struct Notizergebnis {
  enum class Art : std::uint8_t { Gespeichert, KeineAufnahme, Leer, Voll } art;
  std::uint64_t position_ms = 0;
  std::size_t anzahl = 0;
};
std::string notiz_meldung(const Notizergebnis& ergebnis);

}  // namespace kern::oberflaeche
