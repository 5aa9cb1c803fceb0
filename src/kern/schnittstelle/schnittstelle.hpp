#pragma once
// The client of the service's REST API for one service address and, optionally, one account's
// bearer token, plus the helpers every caller of the API uses.
//
// A Schnittstelle is an immutable value: copies may be used on any thread at once. Every call
// blocks for the exchange and never retries; retry policy belongs to the callers (see einstufen).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "kern/ablage/aufnahme.hpp"
#include "kern/json.hpp"
#include "kern/netz.hpp"
#include "kern/schnittstelle/fehler.hpp"

namespace kern::schnittstelle {

using Antwort = netz::Antwort;

// Whether a request carries the account's token.
enum class Token : bool { ohne, mit };

inline constexpr std::size_t MAX_NOTIZEN = 500;
inline constexpr std::size_t MAX_NOTIZ_ID_ZEICHEN = 64;
inline constexpr std::size_t MAX_NOTIZ_TEXT_ZEICHEN = 2000;
inline constexpr std::size_t MELDUNG_BYTES = 200;
// A message member is cut after this many characters: it ends up in records and log lines.
inline constexpr std::size_t MELDUNG_ZEICHEN = 1000;

// The current user as "api/v1/ich" reports it.
struct Ich {
  std::string nutzer_id;
  std::optional<std::string> name;
  std::optional<std::string> email;
  std::optional<std::string> firma;
  // The account's consent sentence (German, English); only when both hold more than white space.
  std::optional<std::pair<std::string, std::string>> hinweis;

  // Any value reads: missing or wrongly typed members take their defaults.
  static Ich aus_json(const json::Wert& wert);
  bool operator==(const Ich&) const = default;
};

class Schnittstelle {
 public:
  // Trailing "/" of the address are dropped.
  static Schnittstelle neu(std::string_view adresse, std::optional<std::string> token,
                           std::shared_ptr<netz::Netz> netz);

  const std::string& basis() const { return basis_; }
  const std::optional<std::string>& token() const { return token_; }
  const std::shared_ptr<netz::Netz>& netz() const { return netz_; }

  // "{basis}/{pfad}"; also the form of the web app's pages.
  std::string adresse(std::string_view pfad) const;

  // Token::mit without a token fails at once with NichtAngemeldet, before anything is sent; a 401
  // to a request that carried the token is NichtAngemeldet too. Every other status is returned:
  // judging it is the caller's task. An empty body means none.
  std::expected<Antwort, Fehler> anfrage(std::string_view methode, std::string_view pfad, const netz::Kopfzeilen& kopf,
                                         std::span<const std::uint8_t> koerper, Token token) const;
  // The value compact, keys in byte order, with "Content-Type: application/json".
  std::expected<Antwort, Fehler> json_anfrage(std::string_view methode, std::string_view pfad, const json::Wert& wert,
                                              Token token) const;

  std::expected<Ich, Fehler> ich() const;

  // The first 500 notes, ids cut to 64 and texts to 2,000 characters. True when the service took
  // them; a 400 or 404 refusal is logged and gives false.
  std::expected<bool, Fehler> notizen_senden(std::string_view server_id, std::span<const ablage::Notiz> notizen) const;

  // The recording's page in the web app; nothing is requested.
  std::string notiz_adresse(std::string_view server_id) const;

 private:
  std::string basis_;
  std::optional<std::string> token_;
  std::shared_ptr<netz::Netz> netz_;
};

// Percent-encoding of path and query parts: ASCII letters, digits and "-._~" stay, every other
// byte becomes "%XX".
std::string kodiere(std::string_view text);

// A readable error text from a reply body: the first string among "fehler", "error_description",
// "message", "error" and "code" of a JSON object (its first 1,000 characters and "…" when longer),
// else the first 200 bytes as UTF-8 with ill-formed sequences replaced.
std::string meldung(std::span<const std::uint8_t> koerper);
// Only that member, cut the same way; none for a body without one, which `meldung` quotes raw.
std::optional<std::string> meldung_feld(std::span<const std::uint8_t> koerper);

}  // namespace kern::schnittstelle
