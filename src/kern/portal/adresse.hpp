#pragma once
// Addresses as the portal window judges them: the host of a web address, its origin, and the
// addresses the program builds to open the web app.
//
// These functions read the text the browser hands over and never fix it up: whatever does not
// have the expected form gives no value, and callers treat that as "not ours".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kern::portal {

// The lower-case host of an address beginning exactly with "http://" or "https://"; none for any
// other address and for an empty host. User information and port are dropped; an IPv6 literal
// keeps its brackets. The authority ends at the first "/", "?", "#" or "\": browsers read a
// backslash in a web address as a slash, so "https://a.example\@b.example" is a page of a.example.
std::optional<std::string> rechner(std::string_view adresse);

// Whether the address may be handed to the shell: http or https with a host, and no blank, quote
// or control character. The shell starts the program registered for any other scheme, which a web
// page must never reach; and the browser gets the address on its command line, where a blank or a
// quote could end it. Addresses from the browser control come escaped and pass.
bool webadresse(std::string_view adresse);

// The scheme in lower case: the text before the first ":", or the whole text without one.
std::string schema(std::string_view adresse);

// Scheme, host and port of a web address; the default port (443, 80) when none is written.
struct Ursprung {
  bool sicher = false;  // https
  std::string host;     // as `rechner` gives it
  std::uint16_t port = 0;
  bool operator==(const Ursprung&) const = default;
};

// None for what `rechner` refuses and for a port that is not a number up to 65535 (an empty port
// is the default one, as browsers read it).
std::optional<Ursprung> ursprung(std::string_view adresse);

// A path inside the web app: `ziel` when it begins with exactly one "/", not with "/\", and holds no
// control character; else "/".
std::string ziel_pfad(std::string_view ziel);

// What opens `ziel` in the web app of the service at `basis` (trailing "/" are dropped): the
// hand-over address with a one-time token, else the service address followed by the path. An
// empty token counts as none.
std::string uebergabe_adresse(std::string_view basis, std::optional<std::string_view> einmal_token,
                              std::string_view ziel);

}  // namespace kern::portal
