// Chunk files of the store: their names, listing what is pending or set aside, and the start-up
// clean-up. The files themselves are the list of what still has to be uploaded.

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "kern/ablage/ablage.hpp"
#include "kern/ablage/datei.hpp"
#include "kern/plattform.hpp"
#include "kern/utf8.hpp"

namespace kern::ablage {
namespace {

constexpr std::string_view ENDUNG = ".enc";
constexpr std::string_view KONFLIKT = ".konflikt";

bool endet_mit(std::string_view s, std::string_view ende) {
  return s.size() >= ende.size() && s.substr(s.size() - ende.size()) == ende;
}

// Unsigned 32-bit decimal: digits only after an optional "+", at least one, no overflow.
std::optional<std::uint32_t> nummer(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t wert = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    wert = wert * 10 + static_cast<std::uint64_t>(c - '0');
    if (wert > 0xFFFF'FFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(wert);
}

// "<track>-<number>.enc"; the track name is taken as it is.
std::optional<StueckId> stueck_aus_name(std::string_view name) {
  if (!endet_mit(name, ENDUNG)) return std::nullopt;
  name.remove_suffix(ENDUNG.size());
  const auto strich = name.rfind('-');
  if (strich == std::string_view::npos) return std::nullopt;
  const auto nr = nummer(name.substr(strich + 1));
  if (!nr) return std::nullopt;
  return StueckId{*nr, std::string(name.substr(0, strich))};
}

// Track names also come from outside (file names, server replies): a separator in one would
// point the chunk's path out of its recording's folder.
bool als_namensteil_sicher(std::string_view spur) {
  return spur.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

}  // namespace

std::string tresor_kontext(std::string_view aufnahme_id, const StueckId& stueck) {
  return fmt::format("{}/{}/{}", aufnahme_id, stueck.spur, stueck.nr);
}

std::optional<std::filesystem::path> Ablage::stueck_pfad(std::string_view id, const StueckId& stueck) const {
  auto ordner = aufnahme_ordner(id);
  if (!ordner || !als_namensteil_sicher(stueck.spur)) return std::nullopt;
  return *ordner / utf8::pfad(stueck.dateiname());
}

std::vector<StueckId> Ablage::ausstehend(std::string_view id) const {
  std::vector<StueckId> liste;
  const auto ordner = aufnahme_ordner(id);
  if (!ordner) return liste;
  const auto namen = eintraege(*ordner);
  if (!namen) return liste;
  for (const auto& pfad : *namen) {
    const auto name = name_als_text(pfad);
    if (!name) continue;
    if (auto stueck = stueck_aus_name(*name)) liste.push_back(std::move(*stueck));
  }
  std::sort(liste.begin(), liste.end());
  return liste;
}

void Ablage::beiseite(std::string_view id, const StueckId& stueck) const {
  const auto pfad = stueck_pfad(id, stueck);
  if (!pfad) return;
  std::filesystem::path ziel = *pfad;
  ziel += KONFLIKT;
  (void)plattform::ersetzen_dauerhaft(*pfad, ziel);
}

std::vector<std::string> Ablage::beiseite_gelegt(std::string_view id) const {
  std::vector<std::string> liste;
  const auto ordner = aufnahme_ordner(id);
  if (!ordner) return liste;
  const auto namen = eintraege(*ordner);
  if (!namen) return liste;
  for (const auto& pfad : *namen) {
    auto name = name_als_text(pfad);
    if (name && endet_mit(*name, KONFLIKT)) liste.push_back(std::move(*name));
  }
  return liste;
}

std::vector<StueckId> Ablage::auf_platte(std::string_view id) const {
  std::vector<StueckId> liste = ausstehend(id);
  for (std::string_view name : beiseite_gelegt(id)) {
    name.remove_suffix(KONFLIKT.size());
    if (auto stueck = stueck_aus_name(name)) liste.push_back(std::move(*stueck));
  }
  return liste;
}

void Ablage::aufraeumen() {
  const std::vector<Aufnahme> liste = alle();
  std::vector<std::string> weg;
  for (std::size_t i = BEHALTEN_NEUESTE; i < liste.size(); ++i) {
    const Aufnahme& a = liste[i];
    if (a.fertig_gemeldet && ausstehend(a.id).empty() && beiseite_gelegt(a.id).empty()) weg.push_back(a.id);
  }
  if (!weg.empty()) {
    std::sort(weg.begin(), weg.end());
    weg.erase(std::unique(weg.begin(), weg.end()), weg.end());
    std::lock_guard lock(sperre_);
    for (const std::string& id : weg) {
      std::error_code egal;  // a half-deleted folder may stay; the record goes all the same
      if (const auto ordner = aufnahme_ordner(id)) std::filesystem::remove_all(*ordner, egal);
      aufnahmen_.erase(id);
    }
  }

  // Scratch files of an encoder that did not finish. Folders in there are not ours to remove.
  if (const auto offen = eintraege(ordner_ / OFFEN_ORDNER)) {
    for (const auto& pfad : *offen) {
      std::error_code egal;
      if (std::filesystem::symlink_status(pfad, egal).type() == std::filesystem::file_type::directory) continue;
      std::filesystem::remove(pfad, egal);
    }
  }
}

}  // namespace kern::ablage
