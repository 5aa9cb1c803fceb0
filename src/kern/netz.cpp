/*
 * Takes an address apart into host, port and path, and joins request headers into one block, as
 * plain text work without network access. Both functions stop at the first thing they refuse and
 * return an error text, so a caller never gets a half-filled result.
 */
#include "kern/netz.hpp"

#include <fmt/format.h>

#include <optional>

namespace kern::netz {
namespace {

std::expected<std::uint16_t, std::string> port_aus(std::string_view text) {
  // One plus sign is accepted, so "+80" is 80. The check for empty text comes after it, which
  // refuses a lone "+" as well.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::unexpected("Port ungültig");
  std::uint32_t wert = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::unexpected("Port ungültig");
    wert = wert * 10 + static_cast<std::uint32_t>(c - '0');
    // Checked at every digit, so a long run of digits cannot overflow.
    if (wert > 65535) return std::unexpected("Port ungültig");
  }
  return static_cast<std::uint16_t>(wert);
}

}  // namespace

std::expected<Url, std::string> Url::lies(std::string_view adresse) {
  Url url;
  std::string_view rest;
  if (adresse.starts_with("https://")) {
    url.sicher = true;
    rest = adresse.substr(8);
  } else if (adresse.starts_with("http://")) {
    rest = adresse.substr(7);
  } else {
    return std::unexpected(fmt::format("Adresse ohne http(s): {}", adresse));
  }

  const std::size_t schraeg = rest.find('/');
  // Without a slash the position is npos, and substr then takes the whole rest.
  const std::string_view autoritaet = rest.substr(0, schraeg);
  url.pfad = schraeg == std::string_view::npos ? "/" : std::string(rest.substr(schraeg));

  std::string_view host;
  std::optional<std::string_view> port_text;
  // An IPv6 literal holds colons itself, so its end is found by the bracket; the search for the
  // last colon would cut into it.
  if (autoritaet.starts_with('[')) {
    const std::size_t zu = autoritaet.find(']');
    if (zu == std::string_view::npos) return std::unexpected("IPv6-Adresse ohne ]");
    host = autoritaet.substr(1, zu - 1);
    const std::string_view danach = autoritaet.substr(zu + 1);
    if (danach.starts_with(':')) port_text = danach.substr(1);
  } else {
    // "host:8080" splits into "host" and "8080". "host:" leaves an empty port text, which port_aus
    // refuses rather than using the default.
    const std::size_t doppelpunkt = autoritaet.rfind(':');
    host = autoritaet.substr(0, doppelpunkt);
    if (doppelpunkt != std::string_view::npos) port_text = autoritaet.substr(doppelpunkt + 1);
  }
  if (host.empty()) return std::unexpected(fmt::format("Adresse ohne Host: {}", adresse));
  url.host = std::string(host);

  if (port_text) {
    auto port = port_aus(*port_text);
    if (!port) return std::unexpected(port.error());
    url.port = *port;
  } else {
    url.port = url.sicher ? 443 : 80;
  }
  return url;
}

std::expected<std::string, std::string> kopfblock(const Kopfzeilen& kopf) {
  std::string block;
  for (const auto& [name, wert] : kopf) {
    // The length is given because a string_view made from the bare literal would end before the
    // NUL and not search for it.
    if (name.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos ||
        wert.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      return std::unexpected(fmt::format("Kopfzeile ungültig: {}", name));
    }
    block += name;
    block += ": ";
    block += wert;
    block += "\r\n";
  }
  return block;
}

}  // namespace kern::netz
