#pragma once
// The token store on the Windows Credential Manager: one generic credential per name, kept for
// this Windows user on this PC. Stateless, so any thread may use it.

#include <cstddef>
#include <string>
#include <string_view>

#include "kern/anmeldung/tokenablage.hpp"

namespace win::anmeldedaten {

// Replaces the prefix "Tandorel" of every target, so that tests and a second installation keep
// their tokens apart.
inline constexpr const wchar_t* UMGEBUNG = L"TANDOREL_ANMELDEDATEN";

// The most the Credential Manager keeps in one credential's blob.
inline constexpr std::size_t GROESSTES_TOKEN_BYTES = 2560;

// "{}/{}" of the prefix and the name, e.g. "Tandorel/konto/10.0.0.5_42". The variable's value is
// the prefix whenever it is set and valid UTF-16, even when empty.
std::wstring ziel(std::string_view name);

class Anmeldespeicher final : public kern::anmeldung::Tokenablage {
 public:
  std::optional<std::string> lies(std::string_view name) override;
  // A token longer than GROESSTES_TOKEN_BYTES is refused rather than stored cut short.
  std::expected<void, std::string> schreibe(std::string_view name, std::string_view token) override;
  void loesche(std::string_view name) override;
};

}  // namespace win::anmeldedaten
