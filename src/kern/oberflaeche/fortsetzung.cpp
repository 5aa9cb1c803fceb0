/*
 * Decides from the service's answer and the dialog's state whether a recording starts, its old
 * state is reported, only a text is shown, or nothing happens.
 */
#include "kern/oberflaeche/fortsetzung.hpp"

namespace kern::oberflaeche {

Fortsetzungswahl fortsetzung_waehlen(const Fortsetzungslage& lage) {
  using A = Fortsetzungslage::Antwort;
  using S = Fortsetzungswahl::Schritt;
  using G = Fortsetzungswahl::Grund;
  if (lage.nimmt_auf) return {S::Uebergehen, G::Keiner, false};
  const bool dialog = lage.eigene_anfrage;
  switch (lage.antwort) {
    case A::Wiedereroeffnet:
      if (dialog && lage.bestaetigt && !lage.gesperrt) return {S::Starten, G::Keiner, false};
      // Tested before the dialog's state, so a running recording is the reason given even if the
      // dialog is closed or unconfirmed.
      if (lage.gesperrt) return {S::AlterStand, G::AufnahmeLaeuftSchon, dialog};
      return {S::AlterStand, dialog ? G::NichtBestaetigt : G::FensterGeschlossen, dialog};
    case A::Netzfehler:
      return {S::AlterStand, G::Antwort, dialog};
    case A::Abgelehnt:
      return {S::Melden, G::Antwort, dialog};
  }
  return {};
}

}  // namespace kern::oberflaeche
