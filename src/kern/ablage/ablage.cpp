#include "kern/ablage/ablage.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <system_error>

#include "kern/ablage/datei.hpp"
#include "kern/ablage/kennung.hpp"
#include "kern/json.hpp"
#include "kern/protokoll.hpp"
#include "kern/texte.hpp"
#include "kern/utf8.hpp"
#include "kern/zahl.hpp"

namespace kern::ablage {
namespace {

constexpr const char* DATEI = "aufnahme.json";

// What a crash left: the stored chunks of this continuation, 30 s each, on the longer track,
// after the time of the earlier continuations. The chunk open at the crash was never stored.
std::uint64_t dauer_nach_absturz(const Aufnahme& a) {
  std::uint64_t stuecke = 0;
  for (const auto& [spur, anzahl] : a.stuecke) {
    const auto offset = a.stueck_offset.find(spur);
    const std::uint32_t vorher = offset == a.stueck_offset.end() ? 0 : offset->second;
    if (anzahl > vorher) stuecke = std::max<std::uint64_t>(stuecke, anzahl - vorher);
  }
  return zahl::plus_gekappt(stuecke * STUECK_MS, a.dauer_offset_ms);
}

}  // namespace

std::expected<std::shared_ptr<Ablage>, std::string> Ablage::oeffnen(const std::filesystem::path& ordner,
                                                                    std::shared_ptr<const Tresor> tresor) {
  const std::filesystem::path aufnahmen = ordner / "aufnahmen";
  std::error_code fehler;
  std::filesystem::create_directories(aufnahmen, fehler);
  if (fehler) return std::unexpected(fehler.message());
  auto liste = eintraege(aufnahmen);
  if (!liste) return std::unexpected(liste.error());

  std::shared_ptr<Ablage> ablage(new Ablage(ordner, std::move(tresor)));
  for (const std::filesystem::path& eintrag : *liste) {
    const auto bytes = ganz_lesen(eintrag / DATEI);
    if (!bytes) continue;
    auto aufnahme = Aufnahme::aus_json(json::lies(*bytes));
    // The id names the folder of every later write: one that could leave "aufnahmen" is never used.
    if (!aufnahme || !id_nutzbar(aufnahme->id)) continue;
    // Saved under another folder's name, the record would leave its chunks behind where no pass
    // looks, or overwrite the recording that folder belongs to.
    if (const auto name = name_als_text(eintrag); name != aufnahme->id) {
      protokoll::schreibe(fmt::format("Ablage: Ordner {} übersprungen, seine aufnahme.json nennt {}",
                                      name.value_or("?"), aufnahme->id));
      continue;
    }
    std::string id = aufnahme->id;
    ablage->aufnahmen_.emplace(std::move(id), std::move(*aufnahme));
  }
  return ablage;
}

std::optional<Aufnahme> Ablage::hole(std::string_view id) const {
  std::lock_guard lock(sperre_);
  const auto it = aufnahmen_.find(id);
  if (it == aufnahmen_.end()) return std::nullopt;
  return it->second;
}

std::vector<Aufnahme> Ablage::alle() const {
  std::vector<Aufnahme> liste;
  {
    std::lock_guard lock(sperre_);
    liste.reserve(aufnahmen_.size());
    for (const auto& [id, aufnahme] : aufnahmen_) liste.push_back(aufnahme);
  }
  std::stable_sort(liste.begin(), liste.end(), [](const Aufnahme& a, const Aufnahme& b) {
    if (a.beginn_ms != b.beginn_ms) return a.beginn_ms > b.beginn_ms;
    return a.id > b.id;
  });
  return liste;
}

void Ablage::sichern(const Aufnahme& aufnahme) const {
  const auto ordner = aufnahme_ordner(aufnahme.id);
  if (!ordner) {
    // The id itself is not logged: it is no id of ours.
    protokoll::schreibe("Ablage: aufnahme.json nicht geschrieben, Kennung unbrauchbar");
    return;
  }
  std::error_code egal;  // a missing folder shows in the write below
  std::filesystem::create_directories(*ordner, egal);
  if (auto r = atomar_schreiben(*ordner / DATEI, aufnahme.als_datei()); !r) {
    protokoll::schreibe(fmt::format("Ablage: aufnahme.json für {} nicht geschrieben: {}", aufnahme.id, r.error()));
  }
}

bool Ablage::hinzufuegen(const Aufnahme& aufnahme) {
  if (!id_nutzbar(aufnahme.id)) return false;
  std::lock_guard lock(sperre_);
  if (aufnahmen_.contains(aufnahme.id)) return false;
  sichern(aufnahme);
  aufnahmen_.emplace(aufnahme.id, aufnahme);
  return true;
}

void Ablage::ohne_konto_zuordnen(const std::string& konto) {
  for (const Aufnahme& a : alle()) {
    if (a.konto) continue;
    aendern(a.id, [&](Aufnahme& b) { b.konto = konto; });
  }
}

void Ablage::wiederherstellen() {
  for (const Aufnahme& a : alle()) {
    if (a.lokal_fertig) continue;
    // A crash between a chunk's rename and the record's save leaves a file the count misses.
    const std::vector<StueckId> dateien = auf_platte(a.id);
    aendern(a.id, [&](Aufnahme& b) {
      for (const StueckId& s : dateien) {
        if (std::find(b.spuren.begin(), b.spuren.end(), s.spur) == b.spuren.end()) continue;
        // One past the highest number, held at the largest count.
        const std::uint32_t danach = s.nr == std::numeric_limits<std::uint32_t>::max() ? s.nr : s.nr + 1;
        std::uint32_t& anzahl = b.stuecke[s.spur];
        anzahl = std::max(anzahl, danach);
      }
      b.lokal_fertig = true;
      if (!b.dauer_ms) b.dauer_ms = dauer_nach_absturz(b);
      b.fehler = std::string(texte::t(texte::T::AppWaehrendAufnahmeBeendet));
    });
    protokoll::schreibe(fmt::format("Aufnahme {} nach Neustart abgeschlossen", a.id));
  }
}

bool Ablage::entfernen(std::string_view id) {
  std::lock_guard lock(sperre_);
  const auto it = aufnahmen_.find(id);
  if (it == aufnahmen_.end()) return false;
  std::error_code egal;  // leftover files stay on disk; the record goes all the same
  if (const auto ordner = aufnahme_ordner(id)) std::filesystem::remove_all(*ordner, egal);
  aufnahmen_.erase(it);
  return true;
}

std::optional<std::filesystem::path> Ablage::aufnahme_ordner(std::string_view id) const {
  if (!id_nutzbar(id)) return std::nullopt;
  return ordner_ / "aufnahmen" / utf8::pfad(id);
}

}  // namespace kern::ablage
