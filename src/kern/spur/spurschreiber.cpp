/*
 * Cuts one track's samples into numbered chunks of a fixed frame count, encodes each chunk and
 * stores it encrypted. schreibe fills the open chunk and, once it is full, calls
 * stueck_schliessen, which readies the state for the next chunk before ablegen finishes the
 * encoder and writes the file. stille takes the same path, so silence counts like audio. Failures
 * go to the log and to ausgaenge_, not to the caller, and the frame counters advance regardless,
 * so later chunks keep their place in time.
 */
#include "kern/spur/spurschreiber.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>
#include <system_error>

#include "kern/ablage/datei.hpp"
#include "kern/protokoll.hpp"
#include "kern/sha256.hpp"

namespace kern::spur {
namespace {

// "stuecke" holds one more than the highest number stored, so this one is never stored.
constexpr std::uint32_t LETZTE_NR = std::numeric_limits<std::uint32_t>::max();

// Silence for the widest track; the mono track takes the first half.
constexpr std::array<std::int16_t, STILLE_BLOCK_FRAMES * 2> NULLEN{};

}  // namespace

Spurschreiber Spurschreiber::neu(Spur spur, std::shared_ptr<ablage::Ablage> ablage,
                                 std::shared_ptr<const KodiererFabrik> fabrik, std::string aufnahme_id,
                                 std::function<void()> nach_ablage) {
  Spurschreiber s;
  s.aufnahme_id_ = std::move(aufnahme_id);
  s.spur_ = spur;
  s.fabrik_ = std::move(fabrik);
  s.ablage_ = std::move(ablage);
  s.nach_ablage_ = std::move(nach_ablage);
  return s;
}

void Spurschreiber::schreibe(std::span<const std::int16_t> samples) {
  const std::size_t k = kanaele(spur_);
  while (samples.size() >= k) {
    // Keeps each piece inside one chunk. With 1,439,000 frames in the chunk and 4,800 arriving,
    // the first pass takes 1,000 and closes the chunk, the second puts 3,800 into the next.
    const std::uint64_t f = std::min<std::uint64_t>(samples.size() / k, stueck_frames_ - im_stueck_);
    const auto teil = samples.first(static_cast<std::size_t>(f) * k);
    if (!kodierer_ && !kodierer_gescheitert_ && stueck_nr_ != LETZTE_NR) {
      auto neu = fabrik_->neu(static_cast<std::uint16_t>(k), FRAMES_PRO_SEKUNDE);
      if (neu) {
        kodierer_ = std::move(*neu);
      } else {
        kodierer_gescheitert_ = true;
        melde(fmt::format("Kodierer {} ließ sich nicht anlegen: {}", name(spur_), neu.error()));
        verloren(neu.error());
      }
    }
    if (kodierer_) {
      if (auto r = kodierer_->schreibe(teil); !r) {
        kodierer_.reset();
        kodierer_gescheitert_ = true;
        melde(fmt::format("Kodierer {}: {}, Stück {} fehlt", name(spur_), r.error(), stueck_nr_));
        verloren(r.error());
      }
    }
    // Lost audio still counts, so the chunk grid keeps pace with the time line.
    im_stueck_ += f;
    gesamt_ += f;
    // Closing sets im_stueck_ back to 0, so the next pass again has room and the loop moves on.
    if (im_stueck_ >= stueck_frames_) stueck_schliessen();
    samples = samples.subspan(teil.size());
  }
}

void Spurschreiber::stille(std::uint64_t frames) {
  const std::size_t k = kanaele(spur_);
  while (frames > 0) {
    const std::uint64_t n = std::min(frames, STILLE_BLOCK_FRAMES);
    // n is at most STILLE_BLOCK_FRAMES and k at most 2, so the view stays within NULLEN.
    schreibe(std::span(NULLEN).first(static_cast<std::size_t>(n) * k));
    frames -= n;
  }
}

void Spurschreiber::stueck_schliessen() {
  if (im_stueck_ == 0) return;
  const std::uint32_t n = stueck_nr_;
  // Reset before anything that can fail, so each return below leaves the writer ready for the next
  // chunk.
  im_stueck_ = 0;
  kodierer_gescheitert_ = false;
  std::unique_ptr<Kodierer> kodierer = std::move(kodierer_);
  if (n == LETZTE_NR) {
    // No count could follow this number, and the next one would be chunk 0 again.
    melde(fmt::format("Stück {}/{} nicht abgelegt: keine Stücknummer mehr frei", name(spur_), n));
    verloren("keine Stücknummer mehr frei");
    return;
  }
  stueck_nr_ = n + 1;
  // schreibe has already called verloren for this chunk, so only the log line is added.
  if (!kodierer) {
    melde(fmt::format("Stück {}/{} ohne Kodierer, fehlt", name(spur_), n));
    return;
  }
  ablegen(n, std::move(kodierer));
}

void Spurschreiber::ablegen(std::uint32_t n, std::unique_ptr<Kodierer> kodierer) {
  const std::string_view t = name(spur_);
  auto kodiert = kodierer->abschliessen();
  kodierer.reset();
  if (!kodiert) {
    melde(fmt::format("Stück {}/{} nicht abgeschlossen: {}", t, n, kodiert.error()));
    verloren(kodiert.error());
    return;
  }
  const auto nicht_abgelegt = [&](std::string_view grund) {
    melde(fmt::format("Stück {}/{} nicht abgelegt: {}", t, n, grund));
    verloren(grund);
  };

  const ablage::StueckId stueck{n, std::string(t)};
  const auto ordner = ablage_->aufnahme_ordner(aufnahme_id_);
  const auto pfad = ablage_->stueck_pfad(aufnahme_id_, stueck);
  if (!ordner || !pfad) return nicht_abgelegt("Aufnahmekennung unbrauchbar");
  std::error_code fehler;
  std::filesystem::create_directories(*ordner, fehler);
  if (fehler) return nicht_abgelegt(fehler.message());
  const auto geheim = ablage_->tresor().verschluesseln(*kodiert, ablage::tresor_kontext(aufnahme_id_, stueck));
  if (!geheim) return nicht_abgelegt(geheim.error());
  // The record is changed only after this write succeeds, so it gains no hash for a chunk whose
  // file failed.
  if (auto r = ablage::atomar_schreiben(*pfad, *geheim); !r) return nicht_abgelegt(r.error());

  // Taken over the encoded audio before encryption, not over the bytes in the file.
  const std::string hash = sha256::sha256_hex(*kodiert);
  ablage_->aendern(aufnahme_id_, [&](ablage::Aufnahme& a) {
    a.hashes[stueck.text()] = hash;
    std::uint32_t& anzahl = a.stuecke[stueck.spur];
    // Storing chunk 4 makes the count at least 5; max keeps a higher count from falling.
    anzahl = std::max(anzahl, n + 1);
  });
  protokoll::schreibe(fmt::format("Stück {}/{} abgelegt ({} Byte, {})", t, n, kodiert->size(), hash.substr(0, 12)));
  ausgaenge_.push_back({true, {}});
  if (nach_ablage_) nach_ablage_();
}

void Spurschreiber::melde(std::string_view text) const { protokoll::schreibe(text); }

}  // namespace kern::spur
