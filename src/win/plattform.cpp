// The core's platform functions on Windows.

#include <windows.h>

#include <string>

#include "kern/plattform.hpp"
#include "win/gemeinsam/griff.hpp"
#include "win/gemeinsam/kernel_fehlend.hpp"
#include "win/gemeinsam/systemfehler.hpp"
#include "win/gemeinsam/text.hpp"

namespace kern::plattform {
namespace {

// WriteFile takes a 32-bit length, so at most 1 GiB goes out per call: 2.5 GiB needs at least
// three. A short write continues where it stopped; empty input writes nothing and succeeds.
bool alles_schreiben(HANDLE datei, std::span<const std::uint8_t> bytes) {
  std::size_t fertig = 0;
  while (fertig < bytes.size()) {
    const DWORD stueck = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - fertig, 1u << 30));
    DWORD geschrieben = 0;
    if (!WriteFile(datei, bytes.data() + fertig, stueck, &geschrieben, nullptr)) return false;
    fertig += geschrieben;
  }
  return true;
}

}  // namespace

// CREATE_ALWAYS empties an existing file at once, so a failure midway leaves it incomplete.
// Success is reported only after FlushFileBuffers has sent the buffered data to the disk.
Ergebnis schreiben_dauerhaft(const std::filesystem::path& pfad, std::span<const std::uint8_t> bytes) {
  win::Kerngriff datei(CreateFileW(pfad.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!datei) return std::unexpected(win::systemfehler::letzter());
  if (!alles_schreiben(datei.get(), bytes) || !FlushFileBuffers(datei.get()))
    return std::unexpected(win::systemfehler::letzter());
  return {};
}

// Without MOVEFILE_COPY_ALLOWED a move to another volume fails, so both paths must lie on the same
// one.
Ergebnis ersetzen_dauerhaft(const std::filesystem::path& von, const std::filesystem::path& nach) {
  if (!MoveFileExW(von.c_str(), nach.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return std::unexpected(win::systemfehler::letzter());
  return {};
}

bool anhaengen(const std::filesystem::path& pfad, std::span<const std::uint8_t> bytes) {
  // FILE_APPEND_DATA without FILE_WRITE_DATA makes each write land at the current end of the file,
  // even if another handle has written meanwhile.
  win::Kerngriff datei(CreateFileW(pfad.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  return datei && alles_schreiben(datei.get(), bytes);
}

std::uint32_t prozess_id() { return GetCurrentProcessId(); }

void faden_benennen(const char* name) {
  (void)win::kernel::faden_beschreiben(GetCurrentThread(), win::text::breit(name).c_str());
}

}  // namespace kern::plattform
