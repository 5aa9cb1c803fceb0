#pragma once
// The log: one UTF-8 file "protokoll.log" in the data folder, one time-stamped German line per
// event, with one older generation "protokoll.log.1". Logging never fails towards the caller.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>

namespace kern::protokoll {

// A log file larger than this is rotated before the next line is appended.
inline constexpr std::uintmax_t GRENZE_BYTES = 5'242'880;

struct Datei {
  std::mutex sperre;
  // Guarded by `sperre`. Empty until start-up sets it; lines then reach only standard error.
  std::optional<std::filesystem::path> pfad;
};
extern Datei DATEI;

// One line whatever the text holds: its control characters are written escaped (utf8::maskiert).
void schreibe(std::string_view nachricht);

std::optional<std::filesystem::path> datei();

// Start-up only: log from now on into "protokoll.log" inside the data folder.
void setze_ordner(const std::filesystem::path& datenordner);

}  // namespace kern::protokoll
