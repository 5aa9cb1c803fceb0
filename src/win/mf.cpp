/*
 * Binds the Media Foundation functions at run time and remembers whether the platform was started.
 * `funktionen` resolves the table once, and `starten` and `beenden` both call through it. The
 * outcome of the latest start lies in one mutex-guarded record, which `starten` writes,
 * `start_fehler` reads and `beenden` uses to decide whether a shutdown is due.
 */
#include "win/mf.hpp"

#include <fmt/format.h>

#include <mutex>
#include <utility>

#include "win/gemeinsam/systemfehler.hpp"

namespace win::mf {
namespace {

constexpr ULONG MF_FASSUNG = 0x20070;

struct Start {
  std::mutex sperre;
  // Guarded by `sperre`.
  bool gestartet = false;
  std::optional<std::string> fehler;
};
Start& start() {
  static Start s;
  return s;
}

// An empty `fehler` is the sign that every pointer in `f` is set; after a failure some are still
// null.
struct Bindung {
  Funktionen f{};
  std::string fehler;
};

// GetProcAddress gives a generic function pointer; its real type is the documented one.
template <class F>
bool holen(HMODULE dll, const char* name, F& ziel, std::string& fehler) {
  FARPROC p = GetProcAddress(dll, name);
  if (!p) {
    fehler = fmt::format("{}: {}", name, systemfehler::letzter());
    return false;
  }
  ziel = reinterpret_cast<F>(reinterpret_cast<void*>(p));
  return true;
}

HMODULE bibliothek(const wchar_t* name, const char* anzeige, std::string& fehler) {
  // Only from the system folder: a DLL of the same name beside the program or in the working
  // folder must never be picked up.
  HMODULE dll = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!dll) fehler = fmt::format("{}: {}", anzeige, systemfehler::letzter());
  return dll;
}

// Stops at the first failure, so `fehler` names that one: without mfplat.dll, mfreadwrite.dll is
// not even tried, and the && chain looks up no function after a missing one.
Bindung binden() {
  Bindung b;
  HMODULE plat = bibliothek(L"mfplat.dll", "mfplat.dll", b.fehler);
  if (!plat) return b;
  HMODULE rw = bibliothek(L"mfreadwrite.dll", "mfreadwrite.dll", b.fehler);
  if (!rw) return b;
  Funktionen& f = b.f;
  (void)(holen(plat, "MFStartup", f.MFStartup, b.fehler) && holen(plat, "MFShutdown", f.MFShutdown, b.fehler) &&
         holen(plat, "MFCreateMediaType", f.MFCreateMediaType, b.fehler) &&
         holen(plat, "MFCreateAttributes", f.MFCreateAttributes, b.fehler) &&
         holen(plat, "MFCreateMFByteStreamOnStream", f.MFCreateMFByteStreamOnStream, b.fehler) &&
         holen(plat, "MFCreateMemoryBuffer", f.MFCreateMemoryBuffer, b.fehler) &&
         holen(plat, "MFCreateSample", f.MFCreateSample, b.fehler) &&
         holen(rw, "MFCreateSinkWriterFromURL", f.MFCreateSinkWriterFromURL, b.fehler));
  return b;
}

}  // namespace

// Concurrent first callers wait for the static's single initialisation, so none sees a half-filled
// table. The returned pointer refers to that static and is not the caller's to free.
std::expected<const Funktionen*, std::string> funktionen() {
  // The libraries stay loaded for the life of the process.
  static const Bindung bindung = binden();
  if (!bindung.fehler.empty()) return std::unexpected(bindung.fehler);
  return &bindung.f;
}

std::expected<void, std::string> starten() {
  std::string fehler;
  if (const auto mf = funktionen(); !mf) {
    fehler = fmt::format("Media Foundation: {}", mf.error());
  } else if (const HRESULT hr = (*mf)->MFStartup(MF_FASSUNG, MFSTARTUP_FULL); FAILED(hr)) {
    fehler = fmt::format("Media Foundation: {}", systemfehler::text_hr(hr));
  }
  Start& s = start();
  std::lock_guard lock(s.sperre);
  s.gestartet = fehler.empty();
  // A later successful start clears the error of an earlier failed one.
  s.fehler = fehler.empty() ? std::nullopt : std::optional(fehler);
  if (!fehler.empty()) return std::unexpected(fehler);
  return {};
}

std::optional<std::string> start_fehler() {
  Start& s = start();
  std::lock_guard lock(s.sperre);
  return s.fehler;
}

void beenden() {
  Start& s = start();
  std::lock_guard lock(s.sperre);
  // The flag is read and cleared in one step under the lock, so a second call does not shut down
  // again.
  if (!std::exchange(s.gestartet, false)) return;
  if (const auto mf = funktionen()) (void)(*mf)->MFShutdown();
}

}  // namespace win::mf
