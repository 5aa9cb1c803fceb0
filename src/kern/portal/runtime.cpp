/*
 * Picks the runtime by turning each install's registry values into candidate folders and testing
 * these in order. `runtime_waehlen` runs `pruefen` for the machine, then for the user, and returns
 * the first hit. Otherwise it joins the reasons into one error text. `pruefen` separates two
 * failures: an error holding a text says why an install does not serve, an empty one says that
 * nothing is installed.
 */
#include "kern/portal/runtime.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <array>
#include <cstdint>
#include <tuple>
#include <vector>

#include "kern/utf8.hpp"

namespace kern::portal {
namespace {

using Version = std::array<std::uint32_t, 4>;

// Exactly four parts of one to nine digits each.
std::optional<Version> version_lesen(std::string_view text) {
  Version v{};
  for (std::size_t i = 0; i < v.size(); ++i) {
    const std::size_t punkt = text.find('.');
    // The last part takes all the remaining text, so a fifth part fails on its dot in the digit
    // check.
    const std::string_view teil = i + 1 < v.size() ? text.substr(0, punkt) : text;
    // Nine digits give at most 999999999, which fits 32 bits without overflow.
    if (teil.empty() || teil.size() > 9 || (i + 1 < v.size() && punkt == std::string_view::npos)) return std::nullopt;
    for (const char c : teil) {
      if (c < '0' || c > '9') return std::nullopt;
      v[i] = v[i] * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (i + 1 < v.size()) text.remove_prefix(punkt + 1);
  }
  return v;
}

const Version MINDEST = *version_lesen(MINDESTVERSION);

// Registry texts in an error text: short, and valid UTF-8 whatever was stored.
std::string zitiert(std::string_view text) {
  constexpr std::size_t HOECHSTENS = 40;
  return utf8::ersetzt(utf8::anfang(text, HOECHSTENS));
}

// "X:\..." without "." or ".." parts. A relative folder would be looked up from the current
// folder, a network folder is no install.
bool absolut(std::string_view pfad) {
  if (pfad.size() < 3 || pfad[1] != ':' || pfad[2] != '\\') return false;
  const char laufwerk = pfad[0];
  if (!((laufwerk >= 'A' && laufwerk <= 'Z') || (laufwerk >= 'a' && laufwerk <= 'z'))) return false;
  // Windows also takes "/" as a separator, so a ".." between slashes would slip past the split
  // below. A NUL would cut the path short in a call that takes a C string.
  if (pfad.find('\0') != std::string_view::npos || pfad.find('/') != std::string_view::npos) return false;
  std::string_view rest = pfad.substr(3);
  while (!rest.empty()) {
    const std::size_t schraeg = rest.find('\\');
    const std::string_view teil = rest.substr(0, schraeg);
    if (teil == "." || teil == "..") return false;
    if (schraeg == std::string_view::npos) break;
    rest.remove_prefix(schraeg + 1);
  }
  return true;
}

// Keeps the backslash of "C:\", since "C:" alone means the current folder of that drive.
std::string_view ohne_schraeg_am_ende(std::string_view pfad) {
  while (pfad.size() > 3 && pfad.ends_with('\\')) pfad.remove_suffix(1);
  return pfad;
}

std::string verbunden(std::string_view ordner, std::string_view rest) {
  ordner = ohne_schraeg_am_ende(ordner);
  return ordner.ends_with('\\') ? fmt::format("{}{}", ordner, rest) : fmt::format("{}\\{}", ordner, rest);
}

// `version` must be readable by `version_lesen`; `pruefen` dereferences the result without a
// check.
struct Kandidat {
  std::string ordner;
  std::string version;
};

// A reason why this install does not serve, or none when it is not installed at all.
std::expected<Runtime, std::optional<std::string>> pruefen(const Installation& inst, bool pro_nutzer,
                                                           const std::function<bool(const std::string&)>& vorhanden) {
  if (!inst.version || inst.version->empty()) return std::unexpected(std::nullopt);
  const auto version = version_lesen(*inst.version);
  if (!version) return std::unexpected(fmt::format("Version {} unlesbar", zitiert(*inst.version)));
  if (*version == Version{}) return std::unexpected(std::nullopt);

  std::vector<Kandidat> kandidaten;
  if (absolut(inst.bekannter_ordner))
    kandidaten.push_back(
        {verbunden(inst.bekannter_ordner, fmt::format("{}\\{}", INSTALLATIONSORDNER, *inst.version)), *inst.version});
  if (inst.ordner && absolut(*inst.ordner)) {
    // The folder is named after its version; where it is not, the registered version holds.
    const std::string_view ordner = ohne_schraeg_am_ende(*inst.ordner);
    // For a bare "C:\" the name is empty, and the registered version is used.
    const std::string_view name = ordner.substr(ordner.rfind('\\') + 1);
    kandidaten.push_back({std::string(ordner), version_lesen(name) ? std::string(name) : *inst.version});
  }
  if (kandidaten.empty()) return std::unexpected("Ordner unbekannt");

  // Keeps the first reason only, so when both candidates fail, the one for the known folder is
  // reported. With at least one candidate, a reason is set whenever the loop runs out.
  std::optional<std::string> grund;
  for (const Kandidat& k : kandidaten) {
    if (*version_lesen(k.version) < MINDEST) {
      if (!grund) grund = fmt::format("Version {} zu alt", k.version);
      continue;
    }
    std::string dll = verbunden(k.ordner, BROWSER_DLL);
    if (vorhanden(dll)) return Runtime{k.version, k.ordner, std::move(dll), pro_nutzer};
    if (!grund) grund = fmt::format("{} fehlt", dll);
  }
  return std::unexpected(std::move(grund));
}

}  // namespace

std::expected<Runtime, std::string> runtime_waehlen(const Registerwerte& werte,
                                                    const std::function<bool(const std::string&)>& vorhanden) {
  std::vector<std::string> gruende;
  for (const auto& [inst, pro_nutzer, name] :
       {std::tuple{&werte.maschine, false, "systemweit"}, std::tuple{&werte.nutzer, true, "Benutzer"}}) {
    auto runtime = pruefen(*inst, pro_nutzer, vorhanden);
    // A machine install that serves ends the search, even if the user's is newer.
    if (runtime) return std::move(*runtime);
    if (runtime.error()) gruende.push_back(fmt::format("{}: {}", name, *runtime.error()));
  }
  if (gruende.empty()) return std::unexpected("keine Runtime (nicht installiert)");
  return std::unexpected(fmt::format("keine Runtime ({})", fmt::join(gruende, "; ")));
}

}  // namespace kern::portal
