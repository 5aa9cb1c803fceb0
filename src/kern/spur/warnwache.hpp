#pragma once
// The watch for a recording that runs without recording anything: a microphone that delivers
// nothing but exact digital silence (privacy settings block it that way, without any error), a
// track whose stream stays down, and chunks that cannot be stored. It says what is wrong now and
// which warning is new, so the bar, the tray tip and one balloon per recording and cause can say so.
//
// A plain value fed by the `Sitzung` under its lock; not synchronised by itself. Times are seconds
// of the `Sitzung`'s active time line, so pauses do not count.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kern/spur/spur.hpp"

namespace kern::spur {

// So long a microphone may deliver only zeros, and a stream stay down, before the user is told.
inline constexpr double WARNEN_NACH_SEKUNDEN = 30.0;
inline constexpr std::uint64_t STUMM_FRAMES = 30 * FRAMES_PRO_SEKUNDE;

// In the order they are shown when several hold: a recording that is not saved comes first.
enum class Ursache : std::uint8_t { NichtGespeichert, SystemWeg, MikrofonWeg, MikrofonStill };
inline constexpr std::size_t URSACHEN = 4;

struct Warnung {
  Ursache ursache = Ursache::MikrofonStill;
  // The first failure's text when chunks are not stored, the outage's reason for a track that is
  // down, empty for the silent microphone.
  std::string grund;
  bool operator==(const Warnung&) const = default;
};

class Warnwache {
 public:
  // A packet placed on the track: `nur_nullen` when every sample was 0 (a packet the device
  // flagged silent arrives as zeros). Only exact zeros count: real microphones always hiss, so a
  // quiet room is never taken for a blocked one. `aktiv` is the packet's position.
  [[nodiscard]] std::vector<Warnung> paket(Spur spur, bool nur_nullen, std::uint64_t frames, double aktiv);
  // The track's stream went down; the first reason and time of an outage are kept.
  void ausfall_beginnt(Spur spur, std::string grund, double aktiv);
  void ausfall_endet(Spur spur);
  // The writer's outcome for one chunk: a lost one says so at once, the next stored one clears it.
  [[nodiscard]] std::vector<Warnung> stueck_verloren(Spur spur, std::string fehler);
  void stueck_abgelegt(Spur spur);
  // Time passes without packets while a stream is down: called with the current position.
  [[nodiscard]] std::vector<Warnung> zeit(double aktiv);

  // What is wrong now, the worst first; empty while the recording is fine.
  std::vector<Warnung> aktuell() const;
  // The warnings raised for the first time in this recording and not yet taken: one balloon each.
  std::vector<Warnung> neue_nehmen();

 private:
  struct Ausfall {
    double seit = 0;
    std::string grund;
    bool gemeldet = false;  // down for WARNEN_NACH_SEKUNDEN
  };
  struct Verlust {
    std::uint64_t folge = 0;  // which track failed first
    std::string fehler;
  };
  struct Spurwache {
    std::optional<Ausfall> ausfall;
    std::optional<Verlust> verlust;
  };

  Spurwache& wache(Spur spur) { return spuren_[static_cast<std::size_t>(spur)]; }
  std::optional<Warnung> warnung(Ursache ursache) const;
  // The cause now holds: reports it if it is the first time in this recording.
  void erhoben(Ursache ursache, std::vector<Warnung>& neu);

  std::array<Spurwache, 2> spuren_{};
  // Zeros the microphone delivered since it last delivered sound.
  std::uint64_t stumm_frames_ = 0;
  std::uint64_t verlust_folge_ = 0;
  std::array<bool, URSACHEN> schon_gemeldet_{};
  std::vector<Warnung> offen_;
};

// The cause in a few words: the warning mark's tooltip and the tray tip's second line.
std::string kurztext(const Warnung& w);
// The tooltip of several causes, one per line.
std::string kurztexte(std::span<const Warnung> warnungen);
// The balloon's title and text.
std::string_view hinweis_titel();
std::string hinweistext(const Warnung& w);
// The one log line of a new warning (German).
std::string protokollzeile(const Warnung& w);

}  // namespace kern::spur
