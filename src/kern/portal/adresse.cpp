#include "kern/portal/adresse.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "kern/schnittstelle/pfade.hpp"

namespace kern::portal {
namespace {

void klein(std::string& text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

struct Teile {
  bool sicher = false;
  std::string_view host;
  // What follows the host: empty, or ":" and the port text.
  std::string_view nach_host;
};

std::optional<Teile> zerlegen(std::string_view adresse) {
  Teile teile;
  std::string_view rest;
  if (adresse.starts_with("https://")) {
    teile.sicher = true;
    rest = adresse.substr(8);
  } else if (adresse.starts_with("http://")) {
    rest = adresse.substr(7);
  } else {
    return std::nullopt;
  }
  std::string_view autoritaet = rest.substr(0, rest.find_first_of("/?#\\"));
  if (const std::size_t at = autoritaet.rfind('@'); at != std::string_view::npos) autoritaet.remove_prefix(at + 1);
  if (autoritaet.starts_with('[')) {
    const std::size_t zu = autoritaet.find(']');
    // An unclosed literal has no host a browser would go to.
    if (zu == std::string_view::npos) return std::nullopt;
    teile.host = autoritaet.substr(0, zu + 1);
    teile.nach_host = autoritaet.substr(zu + 1);
  } else {
    const std::size_t doppelpunkt = autoritaet.find(':');
    teile.host = autoritaet.substr(0, doppelpunkt);
    if (doppelpunkt != std::string_view::npos) teile.nach_host = autoritaet.substr(doppelpunkt);
  }
  if (teile.host.empty()) return std::nullopt;
  return teile;
}

std::optional<std::uint16_t> port_aus(std::string_view nach_host, bool sicher) {
  const std::uint16_t standard = sicher ? 443 : 80;
  if (nach_host.empty()) return standard;
  if (nach_host.front() != ':') return std::nullopt;
  nach_host.remove_prefix(1);
  if (nach_host.empty()) return standard;
  std::uint32_t wert = 0;
  for (const char c : nach_host) {
    if (c < '0' || c > '9') return std::nullopt;
    wert = wert * 10 + static_cast<std::uint32_t>(c - '0');
    // Checked at every digit, so a long run of zeros and digits cannot overflow.
    if (wert > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(wert);
}

}  // namespace

std::optional<std::string> rechner(std::string_view adresse) {
  const auto teile = zerlegen(adresse);
  if (!teile) return std::nullopt;
  std::string host(teile->host);
  klein(host);
  return host;
}

bool webadresse(std::string_view adresse) {
  const bool sauber = std::none_of(adresse.begin(), adresse.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b <= 0x20 || b == 0x7f || c == '"';
  });
  return sauber && zerlegen(adresse).has_value();
}

std::string schema(std::string_view adresse) {
  std::string text(adresse.substr(0, adresse.find(':')));
  klein(text);
  return text;
}

std::optional<Ursprung> ursprung(std::string_view adresse) {
  const auto teile = zerlegen(adresse);
  if (!teile) return std::nullopt;
  const auto port = port_aus(teile->nach_host, teile->sicher);
  if (!port) return std::nullopt;
  Ursprung u{teile->sicher, std::string(teile->host), *port};
  klein(u.host);
  return u;
}

std::string ziel_pfad(std::string_view ziel) {
  // The service redirects to the path after the hand-over; "//x" and "/\x" would lead a browser
  // to the host x. A browser drops tab, LF and CR from an address, so "/\t/x" is "//x" to it: no
  // control character passes (C0, DEL, and C1 in UTF-8).
  if (!ziel.starts_with('/') || ziel.starts_with("//") || ziel.starts_with("/\\")) return "/";
  for (std::size_t i = 0; i < ziel.size(); ++i) {
    const auto b = static_cast<unsigned char>(ziel[i]);
    const auto nach = i + 1 < ziel.size() ? static_cast<unsigned char>(ziel[i + 1]) : 0;
    if (b < 0x20 || b == 0x7F || (b == 0xC2 && nach >= 0x80 && nach <= 0x9F)) return "/";
  }
  return std::string(ziel);
}

std::string uebergabe_adresse(std::string_view basis, std::optional<std::string_view> einmal_token,
                              std::string_view ziel) {
  while (basis.ends_with('/')) basis.remove_suffix(1);
  const std::string pfad = ziel_pfad(ziel);
  if (einmal_token && !einmal_token->empty())
    return fmt::format("{}/{}", basis, schnittstelle::pfad::uebergabe(*einmal_token, pfad));
  return fmt::format("{}{}", basis, pfad);
}

}  // namespace kern::portal
