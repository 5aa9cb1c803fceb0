#pragma once
// One running recording: both track writers on one common time line, pauses, gaps and notes,
// and its end with the final figures in the record.
//
// Shared by the capture threads, the UI thread and the stop thread. It never reads a clock:
// every "jetzt" is seconds of the one monotonic clock (on Windows `win::uhr::jetzt`), and
// packet times are stamped on the same clock.
//
// Lock order: the `Sitzung` lock first, then the store's; nothing takes them the other way round.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kern/ablage/ablage.hpp"
#include "kern/spur/kodierer.hpp"
#include "kern/spur/spur.hpp"
#include "kern/spur/spurschreiber.hpp"
#include "kern/spur/warnwache.hpp"

namespace kern::schnittstelle {
struct Fortsetzung;
}

namespace kern::spur {

// The service keeps at most this many notes of one recording.
inline constexpr std::size_t NOTIZEN_HOECHSTENS = 500;
// Unicode scalar values of one note.
inline constexpr std::size_t NOTIZ_ZEICHEN = 2'000;
// A microphone lag above this (250 ms) is a drop-out worth noting.
inline constexpr std::uint64_t AUSSETZER_FRAMES = 12'000;
// After a rebuilt stream is back, its gap is noted already: no drop-outs for this long.
inline constexpr double RUHE_SEKUNDEN = 2.0;
// A packet's device position is trusted only this close to the time read from the clock.
inline constexpr double POSITION_SPIELRAUM_SEKUNDEN = 5.0;
// The capture threads wake at least every 100 ms. A wake-up this long after the thread's previous
// one means the machine or the process did not run in between (sleep, a paused virtual machine):
// that time is no part of the meeting.
inline constexpr double STILLSTAND_SEKUNDEN = 30.0;

// A capture stream that is down and being rebuilt.
struct Ausfall {
  double seit;
  // The time line's position when it began: pauses that follow do not move the gap.
  double aktiv_seit;
  std::string grund;
};

struct Spurzustand {
  Spurschreiber schreiber;
  // Empty while the stream runs.
  std::optional<Ausfall> neuaufbau;
  double ruhe_bis = 0;
  // Highest absolute sample since the bar last read it (0..32,768).
  std::uint16_t pegel = 0;
  // The first packet (or the first silence fill) has been placed.
  bool angelaufen = false;
};

struct Innen {
  double beginn = 0;
  // Sum of the finished pauses.
  double pausen = 0;
  std::optional<double> pausiert_seit;
  // When the last pause ended: audio captured before it belongs to the pause.
  std::optional<double> pause_ende;
  // Time line of the recording before this `Sitzung` (a continuation's offset).
  std::uint64_t vorher_ms = 0;
  // Positions count from this `Sitzung`'s start until `beenden` shifts them.
  std::vector<ablage::Luecke> luecken;
  // Always both tracks, System before Mic.
  std::map<Spur, Spurzustand> spuren;
  bool aktiv = true;
  // Fed on this time line, so pauses do not count.
  Warnwache wache;
  // Each capture thread's last wake-up.
  std::map<Spur, double> lebenszeichen;
  // The clock stood still after this last sign of life: the recording ends there, and nothing
  // after it is placed or padded.
  std::optional<double> stillstand;

  // Active seconds at clock time x: a(x) = max(0, x - beginn - pausen - running pause up to x),
  // never beyond the last sign of life before a standstill.
  double aktiv_bei(double x) const;
};

struct Ende {
  std::vector<ablage::Luecke> luecken;  // positions from the start of the whole recording
  std::uint64_t dauer_ms = 0;
  std::map<std::string, std::uint32_t> stuecke;  // chunks per track name, lost ones included
};

enum class NotizAbgelehnt {
  Leer,  // nothing but white space
  Voll,  // the record holds NOTIZEN_HOECHSTENS notes already
};

// Capture time of a packet's first frame: `jetzt` less the packet's length, or the device's
// performance-counter position (100-ns units) when it is given and plausible.
double erfassungszeit(double jetzt, std::uint64_t frames, std::uint64_t position_100ns);

// A continued recording's pause: from its old end to `jetzt_ms` (UTC), once per track, System
// first, at the old duration. The old end is the start plus the service's duration and the longer
// track's gaps; the reply's arrival stands in when the start is unknown or that lies ahead.
std::vector<ablage::Luecke> pause_luecken(std::uint64_t beginn_ms, const schnittstelle::Fortsetzung& antwort,
                                          std::uint64_t jetzt_ms, std::uint64_t ankunft_ms);

class Sitzung {
 public:
  // `stuecke` are the record's chunk counts when a recording is continued, `vorher_ms` its time
  // so far; a new recording passes none and 0. Writes nothing.
  static std::shared_ptr<Sitzung> bauen(std::shared_ptr<ablage::Ablage> ablage,
                                        std::shared_ptr<const KodiererFabrik> fabrik, std::string aufnahme_id,
                                        double jetzt, std::function<void()> nach_ablage,
                                        std::optional<std::map<std::string, std::uint32_t>> stuecke,
                                        std::uint64_t vorher_ms);

  // Records on into a recording the service has reopened (`antwort`, arrived at `ankunft_ms`):
  // the record takes the service's duration as where this continuation begins, keeps only the
  // pause since its old end as gaps and is recording again; the new `Sitzung`'s chunks and notes
  // follow on. Each track goes on at the service's number for it or one past the highest chunk
  // number the record or its folder knows, whichever is larger, so no number is used twice; when
  // the local one wins, "Weiter aufnehmen {id}: Server nennt {n|nichts} für {track}, weiter ab {m}"
  // is logged. Tracks of the reply that the record does not have are dropped. `jetzt_ms` is UTC,
  // `jetzt` the monotonic clock. The error text when the record is not in the store.
  static std::expected<std::shared_ptr<Sitzung>, std::string> weiter_aufnehmen(
      std::shared_ptr<ablage::Ablage> ablage, std::shared_ptr<const KodiererFabrik> fabrik,
      const std::string& aufnahme_id, const schnittstelle::Fortsetzung& antwort, std::uint64_t jetzt_ms,
      std::uint64_t ankunft_ms, double jetzt, std::function<void()> nach_ablage);

  Sitzung(const Sitzung&) = delete;
  Sitzung& operator=(const Sitzung&) = delete;

  const std::string& aufnahme_id() const { return aufnahme_id_; }

  void pausieren(double jetzt);
  void fortsetzen(double jetzt);
  // The running time shown to the user, earlier continuations included.
  double aktiv_sekunden(double jetzt) const;
  // The same in whole milliseconds, exact however long the earlier continuations were.
  std::uint64_t aktiv_ms(double jetzt) const;
  bool pausiert() const;
  bool aktiv() const;

  // Stores a note at the current position and returns that position in ms, also when the record
  // is gone. The text never reaches the log.
  std::expected<std::uint64_t, NotizAbgelehnt> notiz(std::string_view text, double jetzt);

  // Each capture thread at every wake-up. A reading more than STILLSTAND_SEKUNDEN after that
  // thread's previous one ends the recording's time line at the previous one (logged once as
  // "Uhr sprang um {} s, Aufnahme beim letzten Lebenszeichen beendet"); the shell then stops it.
  void lebenszeichen(Spur spur, double jetzt);
  // The clock stood still: the recording is to be stopped, and ends at its last sign of life.
  bool stillstand() const;

  // System track only: silence up to `jetzt` while nothing plays (no packets come then).
  void auffuellen(double jetzt);
  // The track's capture is down; the first reason and time of an outage are kept.
  void neuaufbau_beginnt(Spur spur, std::string grund, double jetzt);

  // Capture threads: places one packet of interleaved samples on the time line, padding the
  // track where it lags and noting microphone drop-outs, and hands it to the writer.
  void platzieren(Spur spur, std::span<const std::int16_t> samples, double jetzt, std::uint64_t position_100ns);
  // The track's stream is back after an outage: notes the gap (returned) whose silence the next
  // packet fills. None when no outage was pending.
  std::optional<ablage::Luecke> strom_zurueck(Spur spur, double jetzt);

  // The floating bar: the track's peak since the last call.
  std::uint16_t pegel_nehmen(Spur spur);

  // The bar and the tray tip: what is wrong now, the worst first; nothing once ended. Moves the
  // watch on to `jetzt`, so a track that stays down is noticed while no packets come.
  std::vector<Warnung> warnungen(double jetzt);
  // Warnings raised for the first time in this recording and not yet taken: one balloon each.
  std::vector<Warnung> neue_warnungen(double jetzt);

  // Pads both tracks to one length, closes their last chunks and writes the final figures into
  // the record. A second call changes nothing and reports what the record holds.
  Ende beenden(double jetzt);

 private:
  Sitzung(std::string aufnahme_id, std::shared_ptr<ablage::Ablage> ablage)
      : aufnahme_id_(std::move(aufnahme_id)), ablage_(std::move(ablage)) {}

  // REQUIRES: `sperre_` held. One log line for each warning new in this recording.
  static void warnen(const std::vector<Warnung>& neu);
  // REQUIRES: `sperre_` held. The track writer's stored and lost chunks to the watch.
  void ausgaenge_melden(Spur spur);
  // REQUIRES: `sperre_` held. The watch's clock at `jetzt`, while the recording runs.
  void wache_stellen(double jetzt);

  // Fixed after `bauen`; read without the lock.
  const std::string aufnahme_id_;
  const std::shared_ptr<ablage::Ablage> ablage_;

  // The `Sitzung` lock, held for every packet, pause, note position and the end. Taken before
  // the store's lock, never after it.
  mutable std::mutex sperre_;
  // Guarded by `sperre_`, including both writers.
  Innen innen_;
};

}  // namespace kern::spur
