#include "kern/oberflaeche/fortsetzung.hpp"

#include <gtest/gtest.h>

namespace kern::oberflaeche {
namespace {

TEST(Fortsetzung, NurDieAntwortDesBestaetigtenDialogsStartet) {
  using A = Fortsetzungslage::Antwort;
  using S = Fortsetzungswahl::Schritt;
  using G = Fortsetzungswahl::Grund;
  struct Fall {
    const char* was;
    Fortsetzungslage lage;
    Fortsetzungswahl wahl;
  } faelle[] = {
      {"eigene Anfrage, Haken gesetzt", {A::Wiedereroeffnet, true, true, false, false}, {S::Starten, G::Keiner, false}},
      // Cancelled and opened again unticked: the late answer of the first request starts nothing.
      {"Antwort einer früheren Anfrage", {A::Wiedereroeffnet, false, true, false, false},
       {S::AlterStand, G::FensterGeschlossen, false}},
      {"Haken wieder entfernt", {A::Wiedereroeffnet, true, false, false, false}, {S::AlterStand, G::NichtBestaetigt, true}},
      {"Dialog geschlossen", {A::Wiedereroeffnet, false, false, false, false},
       {S::AlterStand, G::FensterGeschlossen, false}},
      {"eine andere Aufnahme läuft", {A::Wiedereroeffnet, true, true, true, false},
       {S::AlterStand, G::AufnahmeLaeuftSchon, true}},
      // A second 200 for the recording that now records again must not close it.
      {"diese Aufnahme läuft schon wieder", {A::Wiedereroeffnet, false, false, true, true}, {S::Uebergehen, G::Keiner, false}},
      // The service may have reopened it: reporting the old state again is harmless if not.
      {"Antwort verloren", {A::Netzfehler, true, true, false, false}, {S::AlterStand, G::Antwort, true}},
      {"Antwort verloren, Dialog zu", {A::Netzfehler, false, false, false, false}, {S::AlterStand, G::Antwort, false}},
      {"Netzfehler für die laufende", {A::Netzfehler, false, false, true, true}, {S::Uebergehen, G::Keiner, false}},
      {"abgelehnt", {A::Abgelehnt, true, true, false, false}, {S::Melden, G::Antwort, true}},
      {"abgelehnt, frühere Anfrage", {A::Abgelehnt, false, true, false, false}, {S::Melden, G::Antwort, false}},
  };
  for (const Fall& f : faelle) EXPECT_EQ(fortsetzung_waehlen(f.lage), f.wahl) << f.was;
}

}  // namespace
}  // namespace kern::oberflaeche
