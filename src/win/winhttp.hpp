#pragma once
// The HTTP transport on WinHTTP. One object per process, shared by every API client and thread.
// This header stays free of <winhttp.h>, so it may meet <wininet.h> in one translation unit.

#include <cstddef>
#include <expected>
#include <memory>
#include <string>

#include "kern/netz.hpp"

namespace win::winhttp {

// A reply body above this ends the request with a "Lesen: {}" error rather than growing without
// bound: the service's replies are small JSON.
inline constexpr std::size_t GRENZE_ANTWORT_BYTES = 16u * 1024 * 1024;

// Owns one WinHTTP handle (an HINTERNET) and closes it once.
class Griff {
 public:
  Griff() = default;
  explicit Griff(void* h) : h_(h) {}
  Griff(Griff&& b) noexcept;
  Griff& operator=(Griff&& b) noexcept;
  Griff(const Griff&) = delete;
  Griff& operator=(const Griff&) = delete;
  ~Griff();

  void* get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  void* h_ = nullptr;
};

class WinHttp final : public kern::netz::Netz {
 public:
  // Error: "WinHttpOpen: {}".
  static std::expected<std::shared_ptr<WinHttp>, std::string> neu();

  // Its own connection and request per call, so concurrent calls need no lock. Errors: the address
  // errors of kern::netz::Url, "Verbindung: {}", "Anfrage: {}", "Senden: {}", "Antwort: {}",
  // "Status: {}", "Lesen: {}".
  kern::netz::Ergebnis senden(std::string_view methode, std::string_view adresse, const kern::netz::Kopfzeilen& kopf,
                              std::span<const std::uint8_t> koerper) override;

 private:
  explicit WinHttp(Griff sitzung) : sitzung(std::move(sitzung)) {}

  // Opened once; WinHTTP allows its use from several threads at once.
  Griff sitzung;
};

}  // namespace win::winhttp
