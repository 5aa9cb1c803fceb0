/*
 * Reads a device code reply, giving none only when one of the two codes is missing, and builds
 * both confirmation addresses from the client's own `basis`, not from an address in the reply.
 */
#include "kern/schnittstelle/geraetecode.hpp"

#include <fmt/format.h>

#include "kern/schnittstelle/pfade.hpp"
#include "kern/schnittstelle/schnittstelle.hpp"

namespace kern::schnittstelle {

std::optional<Geraetecode> Geraetecode::aus_antwort(const json::Wert& wert, std::string_view basis) {
  auto device_code = json::text(wert, "device_code");
  auto user_code = json::text(wert, "user_code");
  if (!device_code || !user_code) return std::nullopt;
  Geraetecode code;
  code.device_code = std::move(*device_code);
  code.user_code = std::move(*user_code);
  code.adresse = fmt::format("{}/{}", basis, pfad::GERAET_SEITE);
  code.adresse_komplett = fmt::format("{}?user_code={}", code.adresse, kodiere(code.user_code));
  code.gueltig_s = json::u64(wert, "expires_in").value_or(STANDARD_GUELTIG_S);
  code.intervall_s = json::u64(wert, "interval").value_or(STANDARD_INTERVALL_S);
  // value_or replaces only a missing number, so a 0 that the service did send needs this step.
  if (code.intervall_s == 0) code.intervall_s = 1;
  return code;
}

}  // namespace kern::schnittstelle
