#include "kern/ablage/datei.hpp"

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

}  // namespace kern::ablage
