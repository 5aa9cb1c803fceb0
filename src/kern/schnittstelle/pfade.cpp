/*
 * Builds the paths that have a variable part. Text arguments go through kodiere, so a "/", "?" or
 * "&" inside one stays data and starts no further segment or parameter; numbers are formatted as
 * they are. Schnittstelle::adresse later puts the slash between the service address and the path.
 */
#include "kern/schnittstelle/pfade.hpp"

#include <fmt/format.h>

#include "kern/schnittstelle/schnittstelle.hpp"

namespace kern::schnittstelle::pfad {

std::string termine(std::uint32_t tage) { return fmt::format("api/v1/termine?tage={}", tage); }

std::string stueck(std::string_view server_id, std::string_view spur, std::uint32_t nr) {
  // Track names come from the record file; encoded they cannot reach another path. Ours ("system",
  // "mic") read the same either way.
  return fmt::format("api/v1/aufnahmen/{}/stuecke/{}/{}", kodiere(server_id), kodiere(spur), nr);
}

std::string fertig(std::string_view server_id) { return fmt::format("api/v1/aufnahmen/{}/fertig", kodiere(server_id)); }

std::string notizen(std::string_view server_id) {
  return fmt::format("api/v1/aufnahmen/{}/notizen", kodiere(server_id));
}

std::string fortsetzen(std::string_view server_id) {
  return fmt::format("api/v1/aufnahmen/{}/fortsetzen", kodiere(server_id));
}

std::string aufnahme(std::string_view server_id) { return fmt::format("api/v1/aufnahmen/{}", kodiere(server_id)); }

std::string aufnahme_seite(std::string_view server_id) { return fmt::format("aufnahmen/{}", kodiere(server_id)); }

// `ziel` is itself a path and must stay one query value: "aufnahmen/7" goes in as
// "ziel=aufnahmen%2F7".
std::string uebergabe(std::string_view einmal_token, std::string_view ziel) {
  return fmt::format("api/v1/web-uebergabe?t={}&ziel={}", kodiere(einmal_token), kodiere(ziel));
}

}  // namespace kern::schnittstelle::pfad
