#pragma once
// What the UI thread does with the service's answer to a continuation request. Each request
// carries an id that the consent dialog holds while it waits: only the answer to the request of
// the dialog the user confirmed may start recording.

#include <cstdint>

namespace kern::oberflaeche {

struct Fortsetzungslage {
  enum class Antwort : std::uint8_t {
    Wiedereroeffnet,  // 200: the service reopened the recording
    Netzfehler,       // no answer: the service may have reopened it
    Abgelehnt,        // any other answer: it did not
  };
  Antwort antwort = Antwort::Abgelehnt;
  // The answer belongs to the request the open consent dialog holds.
  bool eigene_anfrage = false;
  // That dialog is open for this recording with its box ticked.
  bool bestaetigt = false;
  // A recording runs or is being finished.
  bool gesperrt = false;
  // This very recording is recording again (its record is not finished): a late answer must not
  // touch it.
  bool nimmt_auf = false;
};

struct Fortsetzungswahl {
  enum class Schritt : std::uint8_t {
    Starten,
    // The old state is reported again, so a reopened recording returns to its result.
    AlterStand,
    // Only the text: in the dialog for its own request, else in the log.
    Melden,
    Uebergehen,
  };
  enum class Grund : std::uint8_t { Keiner, AufnahmeLaeuftSchon, FensterGeschlossen, NichtBestaetigt, Antwort };
  Schritt schritt = Schritt::Uebergehen;
  Grund grund = Grund::Keiner;
  // The text goes to the dialog (status line, start button enabled again), not only to the log.
  bool im_dialog = false;
  bool operator==(const Fortsetzungswahl&) const = default;
};

Fortsetzungswahl fortsetzung_waehlen(const Fortsetzungslage& lage);

}  // namespace kern::oberflaeche
