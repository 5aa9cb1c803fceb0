/*
 * Gives the store its file access: replacing and reading whole files, listing folders and turning
 * names into UTF-8. A write goes to a neighbouring temporary file first, so the target is
 * untouched until its new content is complete. File system failures come back as error text or as
 * an empty optional.
 */
#include "kern/ablage/datei.hpp"

#include <fstream>
#include <iterator>

#include "kern/plattform.hpp"
#include "kern/utf8.hpp"

namespace kern::ablage {

std::filesystem::path tmp_pfad(const std::filesystem::path& ziel) {
  // Appends to the name itself, so the temporary file lies in the target's folder and the later
  // rename stays within it.
  std::filesystem::path tmp = ziel;
  tmp += ".tmp";
  return tmp;
}

std::expected<void, std::string> atomar_schreiben(const std::filesystem::path& ziel,
                                                  std::span<const std::uint8_t> bytes) {
  const std::filesystem::path tmp = tmp_pfad(ziel);
  // A failed write returns before the rename, which leaves the old target in place.
  if (auto r = plattform::schreiben_dauerhaft(tmp, bytes); !r) return r;
  return plattform::ersetzen_dauerhaft(tmp, ziel);
}

std::expected<void, std::string> atomar_schreiben(const std::filesystem::path& ziel, std::string_view bytes) {
  return atomar_schreiben(ziel, utf8::bytes(bytes));
}

std::optional<std::string> ganz_lesen(const std::filesystem::path& pfad) {
  // A folder opens as a stream on some systems and then reads as empty.
  std::error_code fehler;
  if (!std::filesystem::is_regular_file(pfad, fehler)) return std::nullopt;
  std::ifstream datei(pfad, std::ios::binary);
  if (!datei) return std::nullopt;
  return std::string{std::istreambuf_iterator<char>(datei), std::istreambuf_iterator<char>()};
}

std::expected<std::vector<std::filesystem::path>, std::string> eintraege(const std::filesystem::path& ordner) {
  std::error_code fehler;
  std::filesystem::directory_iterator it(ordner, fehler);
  if (fehler) return std::unexpected(fehler.message());
  std::vector<std::filesystem::path> liste;
  // A failing increment turns the iterator into the end iterator, so the entries gathered up to
  // then are returned. Only a failure to open the folder is reported as an error.
  for (const std::filesystem::directory_iterator ende; it != ende; it.increment(fehler)) {
    if (fehler) break;
    liste.push_back(it->path());
  }
  return liste;
}

std::optional<std::string> name_als_text(const std::filesystem::path& pfad) {
  try {
    std::string name = utf8::aus_pfad(pfad.filename());
    if (!utf8::gueltig(name)) return std::nullopt;
    return name;
  } catch (...) {
    // Windows names with lone surrogates do not convert.
    return std::nullopt;
  }
}

}  // namespace kern::ablage
