#pragma once
// Where the access tokens of the accounts live, outside the data folder. Tokens are secrets: no
// implementation or caller puts one into a log line, an error text or a file of the data folder.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace kern::anmeldung {

// The name of an account's token. Tokens of older versions are stored under the service address
// instead; the accounts take them over once.
inline std::string konto_name(std::string_view konto_id) { return "konto/" + std::string(konto_id); }

// Implementations keep no state of their own beyond the store and may be called from any thread.
class Tokenablage {
 public:
  virtual ~Tokenablage() = default;

  // None when nothing usable is stored: missing, empty or not UTF-8.
  virtual std::optional<std::string> lies(std::string_view name) = 0;
  // Replaces what is stored under the name. The error text never contains the token.
  virtual std::expected<void, std::string> schreibe(std::string_view name, std::string_view token) = 0;
  // A name with nothing stored is no error.
  virtual void loesche(std::string_view name) = 0;
};

}  // namespace kern::anmeldung
