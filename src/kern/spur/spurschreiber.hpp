#pragma once
// One track's writer: takes the track's samples (audio and the silence that keeps both tracks on
// one time line), feeds one encoder per 30-second chunk and stores every full chunk encrypted in
// the recording's folder, with its SHA-256 in the record.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kern/ablage/ablage.hpp"
#include "kern/spur/kodierer.hpp"
#include "kern/spur/spur.hpp"

namespace kern::spur {

// Silence goes in blocks of 100 ms, so a gap of any length costs one small buffer.
inline constexpr std::uint64_t STILLE_BLOCK_FRAMES = 4'800;

// What became of a chunk: stored, or lost with the text of its first failure.
struct Stueckausgang {
  bool abgelegt = false;
  std::string fehler;
  bool operator==(const Stueckausgang&) const = default;
};

// Not synchronised by itself: it lives inside the `Sitzung`'s state, and that lock is held
// around every call. Closing a chunk takes the store's lock inside it (`Sitzung`, then store).
// Failures are logged and absorbed; a lost chunk keeps its number and the recording goes on.
class Spurschreiber {
 public:
  // Creates no encoder and touches no file. `nach_ablage` runs after each stored chunk (with the
  // caller's lock still held): it may wake the upload queue, never call back into the `Sitzung`.
  static Spurschreiber neu(Spur spur, std::shared_ptr<ablage::Ablage> ablage,
                           std::shared_ptr<const KodiererFabrik> fabrik, std::string aufnahme_id,
                           std::function<void()> nach_ablage);

  // Interleaved samples of this track's channel count; a lone trailing sample is ignored. A run
  // that crosses a chunk boundary is split exactly at it.
  void schreibe(std::span<const std::int16_t> samples);
  void stille(std::uint64_t frames);
  // Closes the open chunk even if short. An empty chunk is never stored and keeps its number. At
  // the largest number every chunk is lost with a log line: nothing wraps round to chunk 0.
  void stueck_schliessen();
  // A problem of this writer, as one log line.
  void melde(std::string_view text) const;
  // The chunks stored and lost since the last call, in order. A chunk is reported lost at its
  // first failure (an encoder failing mid-chunk already dooms it), not again when it closes.
  std::vector<Stueckausgang> ausgaenge_nehmen() { return std::exchange(ausgaenge_, {}); }

  Spur spur() const { return spur_; }
  // Frames accepted since the `Sitzung` began, audio and silence alike.
  std::uint64_t gesamt() const { return gesamt_; }
  std::uint64_t im_stueck() const { return im_stueck_; }
  // The open chunk's number, which is also the count of the track's chunks so far.
  std::uint32_t stueck_nr() const { return stueck_nr_; }
  // A continued recording goes on after the chunks it already has.
  void setze_stueck_nr(std::uint32_t nr) { stueck_nr_ = nr; }

 private:
  Spurschreiber() = default;
  void ablegen(std::uint32_t nr, std::unique_ptr<Kodierer> kodierer);
  void verloren(std::string_view fehler) { ausgaenge_.push_back({false, std::string(fehler)}); }

  std::string aufnahme_id_;
  Spur spur_ = Spur::System;
  std::shared_ptr<const KodiererFabrik> fabrik_;
  std::shared_ptr<ablage::Ablage> ablage_;
  std::function<void()> nach_ablage_;
  std::uint64_t stueck_frames_ = STUECK_FRAMES;
  // Encoder of the open chunk: none until its first frame, and none again after a failure.
  std::unique_ptr<Kodierer> kodierer_;
  std::uint64_t im_stueck_ = 0;
  std::uint64_t gesamt_ = 0;
  std::uint32_t stueck_nr_ = 0;
  // No new encoder until the chunk closes: one report per chunk, not one per packet.
  bool kodierer_gescheitert_ = false;
  std::vector<Stueckausgang> ausgaenge_;
};

}  // namespace kern::spur
