#include "kern/spur/prozess_loopback.hpp"

#include <algorithm>

namespace kern::spur {
namespace {

using namespace antwort;

// The activation's answers for a virtual device, class or interface this Windows does not have.
// The device path "VAD\Process_Loopback" that is not there comes back as file (or path) not found.
bool fehlt(std::uint32_t code) {
  switch (code) {
    case NICHT_IMPLEMENTIERT:
    case KEINE_SCHNITTSTELLE:
    case KLASSE_NICHT_VERFUEGBAR:
    case KLASSE_NICHT_REGISTRIERT:
    case DATEI_FEHLT:
    case PFAD_FEHLT:
    case NICHT_UNTERSTUETZT:
      return true;
    default:
      return false;
  }
}

// A refusal that says nothing about the client, only that the device or the engine was away.
bool voruebergehend(std::uint32_t code) {
  switch (code) {
    case ZU_WENIG_SPEICHER:
    case GERAET_UNGUELTIG:
    case ENDPUNKT_NICHT_ERSTELLT:
    case DIENST_LAEUFT_NICHT:
    case RESSOURCEN_UNGUELTIG:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool prozess_loopback_fehlt(LoopbackSchritt schritt, std::span<const std::uint32_t> codes) {
  if (codes.empty()) return false;
  switch (schritt) {
    case LoopbackSchritt::Aktivierung:
      return std::ranges::all_of(codes, fehlt);
    case LoopbackSchritt::Initialisierung:
      // A client that takes neither set of flags will not take them at the next build either.
      return std::ranges::none_of(codes, voruebergehend);
    case LoopbackSchritt::Start:
      return false;
  }
  return false;
}

}  // namespace kern::spur
