/*
 * Collects what goes wrong on the two tracks and turns it into warnings. Packets, outages, chunk
 * outcomes and passing time change spuren_ and stumm_frames_, and warnung reads from them what
 * holds now, so a warning vanishes when its cause ends. erhoben puts the first occurrence of a
 * cause into the returned list and into offen_, and schon_gemeldet_ keeps it from being raised
 * again even after it has cleared. The free functions at the end word a warning for display and
 * for the log.
 */
#include "kern/spur/warnwache.hpp"

#include <fmt/format.h>

#include <utility>

#include "kern/texte.hpp"
#include "kern/zahl.hpp"

namespace kern::spur {
namespace {

Ursache weg(Spur spur) { return spur == Spur::System ? Ursache::SystemWeg : Ursache::MikrofonWeg; }

constexpr Ursache REIHENFOLGE[] = {Ursache::NichtGespeichert, Ursache::SystemWeg, Ursache::MikrofonWeg,
                                   Ursache::MikrofonStill};
// When URSACHEN is raised for a new cause, the build stops here until the list grows too.
static_assert(std::size(REIHENFOLGE) == URSACHEN);

}  // namespace

std::vector<Warnung> Warnwache::paket(Spur spur, bool nur_nullen, std::uint64_t frames, double aktiv) {
  // Checks both tracks for outages first, so packets of a running track also bring up the warning
  // for the one that is down.
  std::vector<Warnung> neu = zeit(aktiv);
  if (spur != Spur::Mic) return neu;
  if (!nur_nullen) {
    stumm_frames_ = 0;
    return neu;
  }
  // Only the zeros delivered count: the time a stream was down is no silence it delivered.
  const bool vorher = stumm_frames_ >= STUMM_FRAMES;
  stumm_frames_ = zahl::plus_gekappt(stumm_frames_, frames);
  // Reports only on the packet that crosses 1,440,000 frames: from 1,439,800, a packet of 480
  // reaches 1,440,280 and reports, while the next one finds vorher true.
  if (!vorher && stumm_frames_ >= STUMM_FRAMES) erhoben(Ursache::MikrofonStill, neu);
  return neu;
}

void Warnwache::ausfall_beginnt(Spur spur, std::string grund, double aktiv) {
  Spurwache& w = wache(spur);
  // A repeated call during the same outage changes nothing, so it cannot restart the 30 seconds.
  if (!w.ausfall) w.ausfall = Ausfall{aktiv, std::move(grund), false};
}

void Warnwache::ausfall_endet(Spur spur) { wache(spur).ausfall.reset(); }

std::vector<Warnung> Warnwache::stueck_verloren(Spur spur, std::string fehler) {
  std::vector<Warnung> neu;
  const bool vorher = warnung(Ursache::NichtGespeichert).has_value();
  Spurwache& w = wache(spur);
  // Keeps the first loss since the track last stored a chunk. The counter runs across both tracks,
  // so warnung can tell which failed earlier.
  if (!w.verlust) w.verlust = Verlust{++verlust_folge_, std::move(fehler)};
  if (!vorher) erhoben(Ursache::NichtGespeichert, neu);
  return neu;
}

void Warnwache::stueck_abgelegt(Spur spur) { wache(spur).verlust.reset(); }

std::vector<Warnung> Warnwache::zeit(double aktiv) {
  std::vector<Warnung> neu;
  for (const Spur spur : SPUREN) {
    auto& ausfall = wache(spur).ausfall;
    // An outage that began at 100 s passes from 130 s on. The negated comparison also skips a
    // position that is not a number.
    if (!ausfall || ausfall->gemeldet || !(aktiv - ausfall->seit >= WARNEN_NACH_SEKUNDEN)) continue;
    // Must be set before erhoben, because warnung returns an outage only once gemeldet is true.
    ausfall->gemeldet = true;
    erhoben(weg(spur), neu);
  }
  return neu;
}

std::optional<Warnung> Warnwache::warnung(Ursache ursache) const {
  switch (ursache) {
    case Ursache::NichtGespeichert: {
      // The lowest number wins: with loss 3 on the microphone and 5 on the system track, the
      // microphone's text shows until it stores a chunk, then the other's.
      const Verlust* erster = nullptr;
      for (const Spurwache& w : spuren_)
        if (w.verlust && (!erster || w.verlust->folge < erster->folge)) erster = &*w.verlust;
      if (!erster) return std::nullopt;
      return Warnung{ursache, erster->fehler};
    }
    case Ursache::SystemWeg:
    case Ursache::MikrofonWeg: {
      const auto& ausfall = spuren_[static_cast<std::size_t>(ursache == Ursache::SystemWeg ? Spur::System : Spur::Mic)]
                                .ausfall;
      if (!ausfall || !ausfall->gemeldet) return std::nullopt;
      return Warnung{ursache, ausfall->grund};
    }
    case Ursache::MikrofonStill:
      if (stumm_frames_ < STUMM_FRAMES) return std::nullopt;
      return Warnung{ursache, {}};
  }
  return std::nullopt;
}

void Warnwache::erhoben(Ursache ursache, std::vector<Warnung>& neu) {
  bool& gemeldet = schon_gemeldet_[static_cast<std::size_t>(ursache)];
  if (gemeldet) return;
  gemeldet = true;
  // Callers change the state before calling, so warnung finds the cause and can supply its reason.
  if (auto w = warnung(ursache)) {
    neu.push_back(*w);
    offen_.push_back(std::move(*w));
  }
}

std::vector<Warnung> Warnwache::aktuell() const {
  std::vector<Warnung> alle;
  for (const Ursache u : REIHENFOLGE)
    if (auto w = warnung(u)) alle.push_back(std::move(*w));
  return alle;
}

std::vector<Warnung> Warnwache::neue_nehmen() { return std::exchange(offen_, {}); }

std::string kurztext(const Warnung& w) {
  switch (w.ursache) {
    case Ursache::NichtGespeichert:
      return texte::fuellen(texte::V::NichtGespeichert, w.grund);
    case Ursache::SystemWeg:
      return std::string(texte::t(texte::T::SystemtonFehlt));
    case Ursache::MikrofonWeg:
      return std::string(texte::t(texte::T::MikrofonFehlt));
    case Ursache::MikrofonStill:
      return std::string(texte::t(texte::T::MikrofonNurStille));
  }
  return {};
}

std::string kurztexte(std::span<const Warnung> warnungen) {
  std::string text;
  for (const Warnung& w : warnungen) {
    if (!text.empty()) text += '\n';
    text += kurztext(w);
  }
  return text;
}

std::string_view hinweis_titel() { return texte::t(texte::T::ProblemBeiDerAufnahme); }

// Differs from kurztext in the outage and silence texts: outages include their reason here, and
// the silent microphone gets a question about Windows access.
std::string hinweistext(const Warnung& w) {
  switch (w.ursache) {
    case Ursache::NichtGespeichert:
      return texte::fuellen(texte::V::NichtGespeichert, w.grund);
    case Ursache::SystemWeg:
      return texte::fuellen(texte::V::SystemtonBleibtWeg, w.grund);
    case Ursache::MikrofonWeg:
      return texte::fuellen(texte::V::MikrofonBleibtWeg, w.grund);
    case Ursache::MikrofonStill:
      return std::string(texte::t(texte::T::MikrofonZugriffFrage));
  }
  return {};
}

std::string protokollzeile(const Warnung& w) {
  switch (w.ursache) {
    case Ursache::NichtGespeichert:
      return fmt::format("Warnung: Aufnahme wird nicht gespeichert: {}", w.grund);
    case Ursache::SystemWeg:
    case Ursache::MikrofonWeg:
      return fmt::format("Warnung: Spur {} seit {:.0f} s ausgefallen: {}",
                         name(w.ursache == Ursache::SystemWeg ? Spur::System : Spur::Mic), WARNEN_NACH_SEKUNDEN,
                         w.grund);
    case Ursache::MikrofonStill:
      return fmt::format("Warnung: Mikrofon liefert seit {:.0f} s nur Nullen", WARNEN_NACH_SEKUNDEN);
  }
  return {};
}

}  // namespace kern::spur
