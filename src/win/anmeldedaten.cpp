/*
 * Keeps tokens as generic credentials of the Windows Credential Manager. Reading, writing and
 * deleting all build the target name through `ziel`, so a token is found again only while the
 * prefix stays the same. Only writing reports an error; a failed read looks like a missing token,
 * and a failed delete is silent.
 */
#include "win/anmeldedaten.hpp"

#include <windows.h>
#include <wincred.h>

#include <fmt/format.h>

#include "kern/utf8.hpp"
#include "win/gemeinsam/systemfehler.hpp"
#include "win/gemeinsam/text.hpp"
#include "win/gemeinsam/umgebung.hpp"

namespace win::anmeldedaten {
namespace {

std::unexpected<std::string> fehler(std::string_view text) {
  return std::unexpected(fmt::format("Anmeldeinformationsspeicher: {}", text));
}

}  // namespace

std::wstring ziel(std::string_view name) {
  std::wstring praefix = L"Tandorel";
  if (auto wert = umgebung(UMGEBUNG); wert && text::gueltig(*wert)) praefix = std::move(*wert);
  return praefix + L"/" + text::breit(name);
}

std::optional<std::string> Anmeldespeicher::lies(std::string_view name) {
  const std::wstring z = ziel(name);
  PCREDENTIALW anmeldung = nullptr;
  if (!CredReadW(z.c_str(), CRED_TYPE_GENERIC, 0, &anmeldung)) return std::nullopt;
  std::optional<std::string> token;
  if (anmeldung->CredentialBlob && anmeldung->CredentialBlobSize > 0) {
    // Copied by length, since the blob has no terminator, and before `CredFree` releases the
    // memory it lies in.
    std::string bytes(reinterpret_cast<const char*>(anmeldung->CredentialBlob), anmeldung->CredentialBlobSize);
    // Bytes that are not valid UTF-8 count as no token.
    if (kern::utf8::gueltig(bytes)) token = std::move(bytes);
  }
  CredFree(anmeldung);
  return token;
}

std::expected<void, std::string> Anmeldespeicher::schreibe(std::string_view name, std::string_view token) {
  if (token.size() > GROESSTES_TOKEN_BYTES)
    return fehler(fmt::format("Token zu lang ({} Bytes, höchstens {})", token.size(), GROESSTES_TOKEN_BYTES));
  // `anmeldung` only points into these two strings, so both must live until `CredWriteW` returns.
  std::wstring z = ziel(name);
  std::wstring nutzer = L"tandorel";
  CREDENTIALW anmeldung{};
  anmeldung.Flags = 0;
  anmeldung.Type = CRED_TYPE_GENERIC;
  anmeldung.TargetName = z.data();
  anmeldung.Comment = nullptr;
  // The limit checked above also keeps this cast from losing bits.
  anmeldung.CredentialBlobSize = static_cast<DWORD>(token.size());
  // CredWriteW only reads the blob; the structure just has no const member for it.
  anmeldung.CredentialBlob = token.empty() ? nullptr : reinterpret_cast<LPBYTE>(const_cast<char*>(token.data()));
  anmeldung.Persist = CRED_PERSIST_LOCAL_MACHINE;
  anmeldung.AttributeCount = 0;
  anmeldung.Attributes = nullptr;
  anmeldung.TargetAlias = nullptr;
  anmeldung.UserName = nutzer.data();
  // An existing credential with the same target and type is replaced.
  if (!CredWriteW(&anmeldung, 0)) return fehler(systemfehler::letzter());
  return {};
}

void Anmeldespeicher::loesche(std::string_view name) {
  const std::wstring z = ziel(name);
  CredDeleteW(z.c_str(), CRED_TYPE_GENERIC, 0);
}

}  // namespace win::anmeldedaten
