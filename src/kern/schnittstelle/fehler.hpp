#pragma once
// The one way in which calls to the service fail, and the rule for what a failure means.

#include <cstdint>
#include <string>
#include <variant>

namespace kern::schnittstelle {

struct Fehler {
  // No token for a call that needs one, or the service refused the token (401).
  struct NichtAngemeldet {
    bool operator==(const NichtAngemeldet&) const = default;
  };
  // The transport failed, or a caller counts a reply as a passing failure.
  struct Netz {
    std::string text;
    bool operator==(const Netz&) const = default;
  };
  // A status the caller does not accept; the text is `meldung` of the body.
  struct Http {
    std::uint16_t status = 0;
    std::string text;
    bool operator==(const Http&) const = default;
  };

  std::variant<NichtAngemeldet, Netz, Http> art;

  static Fehler nicht_angemeldet() { return {NichtAngemeldet{}}; }
  static Fehler netz(std::string text) { return {Netz{std::move(text)}}; }
  static Fehler http(std::uint16_t status, std::string text) { return {Http{status, std::move(text)}}; }

  // What logs, status lines and record fields show: "nicht angemeldet", "Netz: {}",
  // "Server {}: {}".
  std::string text() const;

  bool operator==(const Fehler&) const = default;
};

enum class Einstufung : std::uint8_t {
  Voruebergehend,   // try again later
  Dauerhaft,        // trying again gives the same answer
  NichtAngemeldet,  // the account must sign in again
};

// Passing: every Netz failure, and Http with 403, 408, 429 or 500 and above.
Einstufung einstufen(const Fehler& fehler);

}  // namespace kern::schnittstelle
