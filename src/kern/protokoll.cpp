#include "kern/protokoll.hpp"

#include <cstdio>
#include <string>
#include <system_error>

#include "kern/plattform.hpp"
#include "kern/utf8.hpp"
#include "kern/zeit.hpp"

namespace kern::protokoll {

Datei DATEI;

void schreibe(std::string_view nachricht) {
  // Stamped before the lock: lines of two threads may land in the other order of their stamps.
  std::string zeile = zeit::zeitstempel(zeit::jetzt_ms());
  zeile += ' ';
  // Text from server replies and files ends up here: a line feed in it must not forge a line.
  zeile += utf8::maskiert(nachricht);
  zeile += '\n';

  std::fwrite(zeile.data(), 1, zeile.size(), stderr);

  std::lock_guard lock(DATEI.sperre);
  if (!DATEI.pfad) return;
  const std::filesystem::path& pfad = *DATEI.pfad;
  std::error_code fehler;
  const std::uintmax_t groesse = std::filesystem::file_size(pfad, fehler);
  if (!fehler && groesse > GRENZE_BYTES) {
    std::filesystem::path alt = pfad;
    alt += ".1";
    // A failed rotation leaves the file growing; the next line tries again.
    (void)plattform::ersetzen_dauerhaft(pfad, alt);
  }
  (void)plattform::anhaengen(pfad, utf8::bytes(zeile));
}

std::optional<std::filesystem::path> datei() {
  std::lock_guard lock(DATEI.sperre);
  return DATEI.pfad;
}

void setze_ordner(const std::filesystem::path& datenordner) {
  std::lock_guard lock(DATEI.sperre);
  DATEI.pfad = datenordner / "protokoll.log";
}

}  // namespace kern::protokoll
