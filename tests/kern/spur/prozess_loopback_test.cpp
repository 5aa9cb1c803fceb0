/*
 * Checks the decision whether Windows lacks process loopback altogether or has only failed for
 * now. prozess_loopback_fehlt gets the step that failed and the codes it returned, and a table
 * lists the verdict for each combination. Only clear refusals count as missing; passing troubles
 * such as a lost device or a restarting audio service do not.
 */
#include "kern/spur/prozess_loopback.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kern::spur {
namespace {

using S = LoopbackSchritt;

constexpr std::uint32_t ZEITUEBERSCHREITUNG = 0x8000000A;  // E_PENDING: our own 10-s wait ran out
constexpr std::uint32_t ELEMENT_FEHLT = 0x80070490;        // HRESULT_FROM_WIN32(ERROR_NOT_FOUND): no endpoint now
constexpr std::uint32_t UNGUELTIGES_ARGUMENT = 0x80070057; // E_INVALIDARG
constexpr std::uint32_t FORMAT_ABGELEHNT = 0x88890008;     // AUDCLNT_E_UNSUPPORTED_FORMAT
constexpr std::uint32_t FLAGS_ABGELEHNT = 0x88890021;      // AUDCLNT_E_INVALID_STREAM_FLAG
constexpr std::uint32_t DIENST_NICHT_ERREICHBAR = 0x800706BA;  // RPC_S_SERVER_UNAVAILABLE

TEST(ProzessLoopback, NurDieAntwortenFuerFehlendGebenIhnAuf) {
  struct Fall {
    std::string was;
    S schritt;
    // Activation cases have at most one code, initialisation cases one for each of two attempts,
    // in order.
    std::vector<std::uint32_t> codes;
    bool fehlt;
  };
  const Fall faelle[] = {
      {"nicht implementiert", S::Aktivierung, {antwort::NICHT_IMPLEMENTIERT}, true},
      {"keine Schnittstelle", S::Aktivierung, {antwort::KEINE_SCHNITTSTELLE}, true},
      {"Klasse nicht registriert", S::Aktivierung, {antwort::KLASSE_NICHT_REGISTRIERT}, true},
      {"Klasse nicht verfuegbar", S::Aktivierung, {antwort::KLASSE_NICHT_VERFUEGBAR}, true},
      {"Geraetepfad fehlt (Wine, altes Windows 10)", S::Aktivierung, {antwort::DATEI_FEHLT}, true},
      {"Pfad fehlt", S::Aktivierung, {antwort::PFAD_FEHLT}, true},
      {"nicht unterstuetzt", S::Aktivierung, {antwort::NICHT_UNTERSTUETZT}, true},
      {"Zeitueberschreitung", S::Aktivierung, {ZEITUEBERSCHREITUNG}, false},
      {"Geraet beim Wechsel ungueltig", S::Aktivierung, {antwort::GERAET_UNGUELTIG}, false},
      {"Audiodienst startet neu", S::Aktivierung, {antwort::DIENST_LAEUFT_NICHT}, false},
      {"Audiodienst nicht erreichbar", S::Aktivierung, {DIENST_NICHT_ERREICHBAR}, false},
      {"kein Endpunkt gerade", S::Aktivierung, {ELEMENT_FEHLT}, false},
      {"unbekannte Antwort", S::Aktivierung, {0x80004005}, false},
      {"ohne Antwort", S::Aktivierung, {}, false},

      {"beide Flags abgelehnt", S::Initialisierung, {UNGUELTIGES_ARGUMENT, FLAGS_ABGELEHNT}, true},
      {"Format beide Male abgelehnt", S::Initialisierung, {FORMAT_ABGELEHNT, FORMAT_ABGELEHNT}, true},
      {"Geraet weg beim ersten Versuch", S::Initialisierung, {antwort::GERAET_UNGUELTIG, FLAGS_ABGELEHNT}, false},
      {"Geraet weg beim zweiten Versuch", S::Initialisierung, {FLAGS_ABGELEHNT, antwort::GERAET_UNGUELTIG}, false},
      {"Ressourcen ungueltig", S::Initialisierung, {antwort::RESSOURCEN_UNGUELTIG, antwort::RESSOURCEN_UNGUELTIG},
       false},
      {"Endpunkt nicht erstellt", S::Initialisierung, {FLAGS_ABGELEHNT, antwort::ENDPUNKT_NICHT_ERSTELLT}, false},
      {"Dienst laeuft nicht", S::Initialisierung, {antwort::DIENST_LAEUFT_NICHT, antwort::DIENST_LAEUFT_NICHT},
       false},
      {"zu wenig Speicher", S::Initialisierung, {antwort::ZU_WENIG_SPEICHER, FLAGS_ABGELEHNT}, false},

      {"Start scheitert", S::Start, {antwort::NICHT_IMPLEMENTIERT}, false},
      {"Erfassungsdienst verweigert", S::Start, {0x88890003}, false},
  };
  // For initialisation, both codes must be refusals of argument, flags or format: a lost device in
  // either attempt makes the verdict false. The step matters as much as the code, since
  // NICHT_IMPLEMENTIERT means missing at activation but not at the start. An unknown code or an
  // empty list proves nothing and gives false, so the feature is not given up on a doubtful
  // answer.
  for (const Fall& f : faelle) EXPECT_EQ(prozess_loopback_fehlt(f.schritt, f.codes), f.fehlt) << f.was;
}

}  // namespace
}  // namespace kern::spur
