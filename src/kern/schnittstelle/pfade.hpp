#pragma once
// Every path of the service, relative to the service address and never with a leading "/".
// Server ids, user codes and tokens go in percent-encoded.

#include <cstdint>
#include <string>
#include <string_view>

namespace kern::schnittstelle::pfad {

// The eleven endpoints of the API.
inline constexpr std::string_view GERAETECODE = "api/auth/device/code";
inline constexpr std::string_view GERAETETOKEN = "api/auth/device/token";
inline constexpr std::string_view ICH = "api/v1/ich";
std::string termine(std::uint32_t tage);
inline constexpr std::string_view AUFNAHMEN = "api/v1/aufnahmen";
std::string stueck(std::string_view server_id, std::string_view spur, std::uint32_t nr);
std::string fertig(std::string_view server_id);
std::string notizen(std::string_view server_id);
std::string fortsetzen(std::string_view server_id);
std::string aufnahme(std::string_view server_id);
inline constexpr std::string_view EINMAL_TOKEN = "api/auth/one-time-token/generate";

// Pages of the web app: opened in the browser, never requested by the program itself.
inline constexpr std::string_view GERAET_SEITE = "geraet";
std::string aufnahme_seite(std::string_view server_id);
std::string uebergabe(std::string_view einmal_token, std::string_view ziel);

}  // namespace kern::schnittstelle::pfad
