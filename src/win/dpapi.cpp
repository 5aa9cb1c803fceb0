/*
 * Encrypts and decrypts byte blocks through one shared path, ausfuehren, which checks lengths,
 * wraps the inputs, makes the call and takes over the output. The two public methods differ just
 * in the system function they pass in. The context goes in as entropy both ways, so decryption
 * needs the same bytes. Refusals by the system come back as text.
 */
#include "win/dpapi.hpp"

#include <windows.h>
// After windows.h, which it builds on.
#include <wincrypt.h>
#include <fmt/format.h>

#include <limits>

#include "win/gemeinsam/systemfehler.hpp"

namespace win::dpapi {
namespace {

using Ergebnis = std::expected<std::vector<std::uint8_t>, std::string>;

std::string fehler(std::string_view grund) { return fmt::format("DPAPI: {}", grund); }

// DPAPI only reads its inputs; the casts drop a const it never uses.
DATA_BLOB blob(const void* daten, std::size_t laenge) {
  return DATA_BLOB{static_cast<DWORD>(laenge), static_cast<BYTE*>(const_cast<void*>(daten))};
}

// Copies the system's output and frees it on every path.
std::vector<std::uint8_t> uebernehmen(DATA_BLOB& aus) {
  // The system allocated this memory, so the bytes must be copied before LocalFree.
  std::vector<std::uint8_t> bytes(aus.pbData, aus.pbData + aus.cbData);
  LocalFree(aus.pbData);
  return bytes;
}

template <class Aufruf>
Ergebnis ausfuehren(std::span<const std::uint8_t> ein_bytes, std::string_view kontext, Aufruf aufruf) {
  // blob narrows lengths to 32 bits: without this check 4,294,967,297 bytes would be passed on as
  // 1.
  if (ein_bytes.size() > std::numeric_limits<DWORD>::max() || kontext.size() > std::numeric_limits<DWORD>::max())
    return std::unexpected(fehler(systemfehler::text_win32(ERROR_INVALID_PARAMETER)));
  DATA_BLOB ein = blob(ein_bytes.data(), ein_bytes.size());
  DATA_BLOB entropie = blob(kontext.data(), kontext.size());
  DATA_BLOB aus{};
  if (!aufruf(&ein, &entropie, &aus)) return std::unexpected(fehler(systemfehler::letzter()));
  return uebernehmen(aus);
}

}  // namespace

Ergebnis DpapiTresor::verschluesseln(std::span<const std::uint8_t> klar, std::string_view kontext) const {
  return ausfuehren(klar, kontext, [](DATA_BLOB* ein, DATA_BLOB* entropie, DATA_BLOB* aus) {
    // With UI forbidden the call fails where it would otherwise have to show a prompt.
    return CryptProtectData(ein, L"Tandorel", entropie, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, aus);
  });
}

Ergebnis DpapiTresor::entschluesseln(std::span<const std::uint8_t> geheim, std::string_view kontext) const {
  return ausfuehren(geheim, kontext, [](DATA_BLOB* ein, DATA_BLOB* entropie, DATA_BLOB* aus) {
    // No description is asked for, so there is no second string to free.
    return CryptUnprotectData(ein, nullptr, entropie, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, aus);
  });
}

}  // namespace win::dpapi
