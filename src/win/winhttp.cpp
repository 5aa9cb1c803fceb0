/*
 * Sends HTTP requests through one shared WinHTTP session and returns the status with the body, or
 * an error text that begins with the failed step. `neu` opens the session; `senden` checks its
 * input, then opens a connection and a request of its own for each call. Every step needs the
 * handle of the one before, and `Griff` closes them on each early return. An HTTP status such as
 * 404 is an answer, not an error.
 */
#include "win/winhttp.hpp"

#include <windows.h>
#include <winhttp.h>

#include <fmt/format.h>

#include <limits>
#include <utility>
#include <vector>

#include "kern/fassung.hpp"
#include "win/gemeinsam/systemfehler.hpp"
#include "win/gemeinsam/text.hpp"

namespace win::winhttp {
namespace {

// Size of the read buffer and the most one read may deliver, so the two cannot drift apart.
constexpr DWORD LESESCHRITT = 65536;

// WinHTTP's own codes (12xxx) have their texts in its module, not in the system's table.
HMODULE modul() {
  static const HMODULE m = GetModuleHandleW(L"winhttp.dll");
  return m;
}

// Read GetLastError first: anything called before it may overwrite the code.
std::unexpected<std::string> fehler(std::string_view schritt) {
  const DWORD code = GetLastError();
  return std::unexpected(fmt::format("{}: {}", schritt, systemfehler::text_win32(code, modul())));
}

}  // namespace

// Leaves null behind, so just one of the two objects closes the handle.
Griff::Griff(Griff&& b) noexcept : h_(std::exchange(b.h_, nullptr)) {}

Griff& Griff::operator=(Griff&& b) noexcept {
  if (this != &b) {
    if (h_) WinHttpCloseHandle(h_);
    h_ = std::exchange(b.h_, nullptr);
  }
  return *this;
}

Griff::~Griff() {
  // A failing close leaves nothing to do.
  if (h_) WinHttpCloseHandle(h_);
}

std::expected<std::shared_ptr<WinHttp>, std::string> WinHttp::neu() {
  const std::wstring agent = text::breit(fmt::format("Tandorel/{} (Windows)", kern::FASSUNG));
  // The final 0 selects synchronous mode: the calls in `senden` block until they have a result or
  // fail.
  Griff sitzung(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                            WINHTTP_NO_PROXY_BYPASS, 0));
  if (!sitzung) return fehler("WinHttpOpen");
  // Without them the session keeps WinHTTP's defaults, which also work.
  (void)WinHttpSetTimeouts(sitzung.get(), 15'000, 15'000, 60'000, 60'000);
  return std::shared_ptr<WinHttp>(new WinHttp(std::move(sitzung)));
}

kern::netz::Ergebnis WinHttp::senden(std::string_view methode, std::string_view adresse,
                                     const kern::netz::Kopfzeilen& kopf, std::span<const std::uint8_t> koerper) {
  auto url = kern::netz::Url::lies(adresse);
  if (!url) return std::unexpected(std::move(url.error()));
  auto block = kern::netz::kopfblock(kopf);
  if (!block) return std::unexpected(std::move(block.error()));
  // WinHTTP takes the length as a 32-bit DWORD; without this check the cast below would turn 4 GiB
  // + 5 bytes into 5.
  if (koerper.size() > std::numeric_limits<DWORD>::max()) return std::unexpected("Senden: Körper über 4 GiB");

  const std::wstring host = text::breit(url->host);
  const std::wstring verb = text::breit(methode);
  const std::wstring pfad = text::breit(url->pfad);
  const std::wstring kopfzeilen = text::breit(*block);

  // Declared in this order so the request closes before its connection.
  Griff verbindung(WinHttpConnect(sitzung.get(), host.c_str(), url->port, 0));
  if (!verbindung) return fehler("Verbindung");
  Griff anfrage(WinHttpOpenRequest(verbindung.get(), verb.c_str(), pfad.c_str(), nullptr, WINHTTP_NO_REFERER,
                                   WINHTTP_DEFAULT_ACCEPT_TYPES, url->sicher ? WINHTTP_FLAG_SECURE : 0));
  if (!anfrage) return fehler("Anfrage");

  const auto laenge = static_cast<DWORD>(koerper.size());
  // The parameter is not const, though sending only reads the bytes.
  void* daten = koerper.empty() ? nullptr : const_cast<std::uint8_t*>(koerper.data());
  // The header length counts wide characters, not bytes. `laenge` appears twice, as the data
  // passed here and as the total, because the whole body goes out in this call.
  if (!WinHttpSendRequest(anfrage.get(), kopfzeilen.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : kopfzeilen.c_str(),
                          static_cast<DWORD>(kopfzeilen.size()), daten, laenge, laenge, 0)) {
    return fehler("Senden");
  }
  if (!WinHttpReceiveResponse(anfrage.get(), nullptr)) return fehler("Antwort");

  DWORD status = 0;
  DWORD groesse = sizeof(status);
  // The number flag makes WinHTTP write a DWORD instead of text.
  if (!WinHttpQueryHeaders(anfrage.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &groesse, WINHTTP_NO_HEADER_INDEX)) {
    return fehler("Status");
  }

  std::vector<std::uint8_t> puffer(LESESCHRITT);
  kern::netz::Antwort antwort{static_cast<std::uint16_t>(status & 0xFFFF), {}};
  for (;;) {
    DWORD gelesen = 0;
    if (!WinHttpReadData(anfrage.get(), puffer.data(), LESESCHRITT, &gelesen)) return fehler("Lesen");
    // A successful read of zero bytes marks the end of the body.
    if (gelesen == 0) break;
    // Checked before appending: a body of exactly the limit passes, one byte more discards the
    // whole answer.
    if (antwort.koerper.size() + gelesen > GRENZE_ANTWORT_BYTES) {
      return std::unexpected(fmt::format("Lesen: Antwort über {} Byte", GRENZE_ANTWORT_BYTES));
    }
    antwort.koerper.insert(antwort.koerper.end(), puffer.begin(), puffer.begin() + gelesen);
  }
  return antwort;
}

}  // namespace win::winhttp
