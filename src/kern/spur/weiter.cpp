// Continuing a recording the service has reopened: where its tracks and time line go on, and the
// pause since its old end.

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <limits>
#include <optional>

#include "kern/protokoll.hpp"
#include "kern/schnittstelle/fortsetzung.hpp"
#include "kern/spur/sitzung.hpp"
#include "kern/zahl.hpp"

namespace kern::spur {
namespace {

constexpr const char* PAUSE_GRUND = "Pause";

std::uint64_t summe(const std::vector<ablage::Luecke>& luecken, std::string_view spur) {
  std::uint64_t ms = 0;
  for (const auto& l : luecken)
    if (l.spur == spur) ms = zahl::plus_gekappt(ms, l.dauer_ms);
  return ms;
}

// Unsigned 32-bit decimal, digits only.
std::optional<std::uint32_t> nummer(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::uint64_t wert = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    wert = wert * 10 + static_cast<std::uint64_t>(c - '0');
    if (wert > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(wert);
}

// One past the number, held at the largest.
std::uint32_t danach(std::uint32_t nr) { return nr == std::numeric_limits<std::uint32_t>::max() ? nr : nr + 1; }

// Where the track may go on as far as this PC knows: one past every chunk number the record
// names ("bestaetigt", "hashes", the count) and every chunk file, pending or set aside. A number
// below that may be confirmed already, and the queue deletes a confirmed chunk's file unsent.
std::uint32_t lokal_weiter(const ablage::Aufnahme& a, std::string_view spur,
                           const std::vector<ablage::StueckId>& dateien) {
  std::uint32_t ab = 0;
  const auto schluessel = [&](std::string_view k) {
    const std::size_t strich = k.rfind('/');
    if (strich == std::string_view::npos || k.substr(0, strich) != spur) return;
    if (const auto nr = nummer(k.substr(strich + 1))) ab = std::max(ab, danach(*nr));
  };
  for (const std::string& k : a.bestaetigt) schluessel(k);
  for (const auto& [k, hash] : a.hashes) schluessel(k);
  if (const auto it = a.stuecke.find(std::string(spur)); it != a.stuecke.end()) ab = std::max(ab, it->second);
  for (const ablage::StueckId& d : dateien)
    if (d.spur == spur) ab = std::max(ab, danach(d.nr));
  return ab;
}

}  // namespace

std::vector<ablage::Luecke> pause_luecken(std::uint64_t beginn_ms, const schnittstelle::Fortsetzung& antwort,
                                          std::uint64_t jetzt_ms, std::uint64_t ankunft_ms) {
  const std::uint64_t luecken_ms =
      std::max(summe(antwort.luecken, name(Spur::System)), summe(antwort.luecken, name(Spur::Mic)));
  const std::uint64_t ende = zahl::plus_gekappt(zahl::plus_gekappt(beginn_ms, antwort.dauer_ms), luecken_ms);
  const std::uint64_t altes_ende = beginn_ms != 0 && ende <= jetzt_ms ? ende : ankunft_ms;
  const std::uint64_t pause = jetzt_ms > altes_ende ? jetzt_ms - altes_ende : 0;
  std::vector<ablage::Luecke> luecken;
  for (Spur spur : SPUREN) luecken.push_back({std::string(name(spur)), antwort.dauer_ms, pause, PAUSE_GRUND});
  return luecken;
}

std::expected<std::shared_ptr<Sitzung>, std::string> Sitzung::weiter_aufnehmen(
    std::shared_ptr<ablage::Ablage> ablage, std::shared_ptr<const KodiererFabrik> fabrik,
    const std::string& aufnahme_id, const schnittstelle::Fortsetzung& antwort, std::uint64_t jetzt_ms,
    std::uint64_t ankunft_ms, double jetzt, std::function<void()> nach_ablage) {
  const std::string fehlt = fmt::format("Aufnahme {} fehlt lokal", aufnahme_id);
  const auto vorher = ablage->hole(aufnahme_id);
  if (!vorher) return std::unexpected(fehlt);

  const auto pause = pause_luecken(vorher->beginn_ms, antwort, jetzt_ms, ankunft_ms);
  // A record's tracks are fixed when it is created.
  const auto dienst = schnittstelle::eigene_spuren(antwort, vorher->spuren, aufnahme_id);
  const std::vector<ablage::StueckId> dateien = ablage->auf_platte(aufnahme_id);
  std::map<std::string, std::uint32_t> stuecke;
  std::vector<std::string> zeilen;

  const bool da = ablage->aendern(aufnahme_id, [&](ablage::Aufnahme& a) {
    // From the record as it is now, under the store's lock.
    for (Spur spur : SPUREN) {
      const std::string n(name(spur));
      const auto it = dienst.find(n);
      const std::uint32_t lokal = lokal_weiter(a, n, dateien);
      std::uint32_t& ab = stuecke[n];
      ab = it == dienst.end() ? lokal : std::max(it->second, lokal);
      if (lokal > 0 && (it == dienst.end() || lokal > it->second))
        zeilen.push_back(fmt::format("Weiter aufnehmen {}: Server nennt {} für {}, weiter ab {}", aufnahme_id,
                                     it == dienst.end() ? std::string("nichts") : std::to_string(it->second), n, ab));
    }
    a.stuecke = stuecke;
    a.stueck_offset = stuecke;
    a.dauer_offset_ms = antwort.dauer_ms;
    // The service has the earlier gaps already.
    a.luecken = pause;
    a.dauer_ms.reset();
    a.lokal_fertig = false;
    a.fertig_gemeldet = false;
    a.angehalten = false;
    a.fehler.reset();
    a.server_status = schnittstelle::STATUS_HOCHLADEN;
  });
  if (!da) return std::unexpected(fehlt);
  for (const std::string& zeile : zeilen) protokoll::schreibe(zeile);
  protokoll::schreibe(
      fmt::format("Aufnahme {} wird fortgesetzt: ab {} ms, Stücke ab {}", aufnahme_id, antwort.dauer_ms, stuecke));
  return bauen(std::move(ablage), std::move(fabrik), aufnahme_id, jetzt, std::move(nach_ablage), std::move(stuecke),
               antwort.dauer_ms);
}

}  // namespace kern::spur
