#include "kern/ablage/datei.hpp"

#include <fstream>
#include <iterator>

#include "kern/plattform.hpp"
#include "kern/utf8.hpp"

namespace kern::ablage {

std::filesystem::path tmp_pfad(const std::filesystem::path& ziel) {
  std::filesystem::path tmp = ziel;
  tmp += ".tmp";
  return tmp;
}

std::expected<void, std::string> atomar_schreiben(const std::filesystem::path& ziel,
                                                  std::span<const std::uint8_t> bytes) {
  const std::filesystem::path tmp = tmp_pfad(ziel);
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

}  // namespace kern::ablage
