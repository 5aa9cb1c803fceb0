#include "win/mf.hpp"

#include <fmt/format.h>

#include "win/gemeinsam/systemfehler.hpp"

namespace win::mf {
namespace {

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

std::expected<const Funktionen*, std::string> funktionen() {
  // The libraries stay loaded for the life of the process.
  static const Bindung bindung = binden();
  if (!bindung.fehler.empty()) return std::unexpected(bindung.fehler);
  return &bindung.f;
}

}  // namespace win::mf
