#pragma once
// The HTTP transport as the core sees it: one request to an absolute address, the status and the
// whole body back, or an error text. It knows nothing of JSON, tokens or the service's paths; it
// has no retry, cache or cookies. The Windows layer provides the one implementation.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kern::netz {

// Extra request headers (name, value), sent in this order.
using Kopfzeilen = std::vector<std::pair<std::string, std::string>>;

// Every status the server sends is a reply, 1xx to 5xx alike.
struct Antwort {
  std::uint16_t status = 0;
  std::vector<std::uint8_t> koerper;
  bool operator==(const Antwort&) const = default;
};

using Ergebnis = std::expected<Antwort, std::string>;

class Netz {
 public:
  virtual ~Netz() = default;
  // Blocks for the whole exchange; safe from several threads at once. An empty body means none.
  // The error is a text only when no status was obtained.
  virtual Ergebnis senden(std::string_view methode, std::string_view adresse, const Kopfzeilen& kopf,
                          std::span<const std::uint8_t> koerper) = 0;
};

// An absolute "http://" or "https://" address taken apart.
struct Url {
  std::string host;  // a bracketed IPv6 literal without its brackets
  std::string pfad;  // from the first "/" after the host, query included; "/" when absent
  std::uint16_t port = 0;
  bool sicher = false;

  // Errors: "Adresse ohne http(s): {}", "IPv6-Adresse ohne ]", "Adresse ohne Host: {}",
  // "Port ungültig".
  static std::expected<Url, std::string> lies(std::string_view adresse);
  bool operator==(const Url&) const = default;
};

// The request headers as one block of "{}: {}\r\n" lines. A name or value holding CR, LF or NUL
// would let outside text (a token from a server reply, say) add headers of its own, so it is
// refused: "Kopfzeile ungültig: {}" with the name.
std::expected<std::string, std::string> kopfblock(const Kopfzeilen& kopf);

}  // namespace kern::netz
