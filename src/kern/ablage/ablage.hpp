#pragma once
// The local recording store: every record in memory, each mirrored in
// "aufnahmen"/<id>/"aufnahme.json" of the data folder, next to the recording's chunk files.
//
// One object per process, shared by every thread that touches recordings. Lock order: a
// `spur::Sitzung` lock may be held when the store's lock is taken, never the other way round.

#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "kern/ablage/aufnahme.hpp"
#include "kern/ablage/tresor.hpp"

namespace kern::ablage {

// The 30 newest recordings survive the start-up clean-up whatever their state.
inline constexpr std::size_t BEHALTEN_NEUESTE = 30;
// The encoder's scratch folder inside the data folder; emptied at start-up, so files left by a crash go.
inline constexpr const char* OFFEN_ORDNER = "offen";
// A recording's duration after a crash: its stored chunks of 30 s each.
inline constexpr std::uint64_t STUECK_MS = 30'000;

class Ablage {
 public:
  // Loads every readable record below "aufnahmen" of `ordner` (created when missing). Fails only
  // when that folder cannot be created or listed; damaged records are skipped, and so (with a log
  // line) is a record whose id is not its folder's name. Nothing is written or deleted.
  static std::expected<std::shared_ptr<Ablage>, std::string> oeffnen(const std::filesystem::path& ordner,
                                                                     std::shared_ptr<const Tresor> tresor);

  Ablage(const Ablage&) = delete;
  Ablage& operator=(const Ablage&) = delete;

  // Copies. Never call these while inside `aendern`: they take the lock themselves.
  std::optional<Aufnahme> hole(std::string_view id) const;
  // Newest first: "beginnMs" descending, then id descending.
  std::vector<Aufnahme> alle() const;

  // Writes the record's file; a failure is logged, the caller is not told. Leaves the map alone,
  // so callers hold the lock (as `aendern` does) to keep the saves of one record in order.
  void sichern(const Aufnahme& aufnahme) const;

  // Under the lock: looks the record up, lets `aenderung` change it in place and saves it. An
  // `aenderung` returning bool saves only on true. False when the record is not in the map.
  template <class F>
  bool aendern(std::string_view id, F&& aenderung);

  // Under the lock: saves the new record and adds it. False (nothing written) when its id is
  // unusable or already taken.
  bool hinzufuegen(const Aufnahme& aufnahme);

  void ohne_konto_zuordnen(const std::string& konto);

  // Under the lock: deletes the record's folder with everything in it (an error is ignored) and
  // drops the record, so no other thread saves it into a half-deleted folder. False when unknown.
  bool entfernen(std::string_view id);

  // Start-up only, before anything records: closes the recordings an earlier run left open, with
  // the duration of their stored chunks and the restart note in the current interface language.
  // A track's count first rises to cover every chunk file of it, pending or set aside.
  void wiederherstellen();

  // Chunk files. These work on the file system alone and take no lock.
  // Pending chunks of a recording, sorted; empty when its folder cannot be listed.
  std::vector<StueckId> ausstehend(std::string_view id) const;
  // Renames the chunk's file to "….enc.konflikt"; every error is ignored.
  void beiseite(std::string_view id, const StueckId& stueck) const;
  // Names of the set-aside files, in listing order.
  std::vector<std::string> beiseite_gelegt(std::string_view id) const;
  // Every chunk with a file, pending or set aside; unsorted.
  std::vector<StueckId> auf_platte(std::string_view id) const;

  // Start-up only, before the queue and the recorder run: removes reported, fully uploaded
  // recordings beyond the newest 30 and empties the encoder's scratch folder "offen".
  void aufraeumen();

  const std::filesystem::path& ordner() const { return ordner_; }
  const Tresor& tresor() const { return *tresor_; }
  // "aufnahmen"/<id>; none for an id that must not become a path.
  std::optional<std::filesystem::path> aufnahme_ordner(std::string_view id) const;
  // The chunk's file in that folder; none as well for a track name that would leave it.
  std::optional<std::filesystem::path> stueck_pfad(std::string_view id, const StueckId& stueck) const;

 private:
  Ablage(std::filesystem::path ordner, std::shared_ptr<const Tresor> tresor) : ordner_(std::move(ordner)), tresor_(std::move(tresor)) {}

  // Both fixed after opening and read without the lock.
  const std::filesystem::path ordner_;
  const std::shared_ptr<const Tresor> tresor_;

  // The store's only lock. Guards `aufnahmen_` and every record file write made for it.
  mutable std::mutex sperre_;
  // Guarded by `sperre_`. Key = the record's "id", always one that passes `id_nutzbar`, and the
  // name of the record's folder.
  std::map<std::string, Aufnahme, std::less<>> aufnahmen_;
};

template <class F>
bool Ablage::aendern(std::string_view id, F&& aenderung) {
  std::lock_guard lock(sperre_);
  const auto it = aufnahmen_.find(id);
  if (it == aufnahmen_.end()) return false;
  if constexpr (std::is_void_v<std::invoke_result_t<F&, Aufnahme&>>) {
    aenderung(it->second);
    sichern(it->second);
  } else {
    if (aenderung(it->second)) sichern(it->second);
  }
  return true;
}

}  // namespace kern::ablage
