// Continuing a recording the service has reopened: where its tracks and time line go on, and the
// pause since its old end.

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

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
  std::map<std::string, std::uint32_t> stuecke;
  for (Spur spur : SPUREN) {
    const auto it = antwort.naechstes_stueck.find(std::string(name(spur)));
    stuecke[std::string(name(spur))] = it == antwort.naechstes_stueck.end() ? 0 : it->second;
  }

  const bool da = ablage->aendern(aufnahme_id, [&](ablage::Aufnahme& a) {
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
  protokoll::schreibe(
      fmt::format("Aufnahme {} wird fortgesetzt: ab {} ms, Stücke ab {}", aufnahme_id, antwort.dauer_ms, stuecke));
  return bauen(std::move(ablage), std::move(fabrik), aufnahme_id, jetzt, std::move(nach_ablage), std::move(stuecke),
               antwort.dauer_ms);
}

}  // namespace kern::spur
