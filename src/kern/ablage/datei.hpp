#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kern::ablage {

// The temporary file of a target: its name plus ".tmp" (aufnahme.json.tmp, system-00003.enc.tmp).
std::filesystem::path tmp_pfad(const std::filesystem::path& ziel);

// Writes the whole file so that a reader, and a machine after a power cut, sees either the old or
// the new content: temporary file, flushed to disk, renamed onto the target. The error is the file
// system's text; a temporary file left behind is overwritten by the next attempt.
std::expected<void, std::string> atomar_schreiben(const std::filesystem::path& ziel, std::span<const std::uint8_t> bytes);
std::expected<void, std::string> atomar_schreiben(const std::filesystem::path& ziel, std::string_view bytes);

// The whole content of a file; none when it cannot be opened or read (missing, a folder, no access).
std::optional<std::string> ganz_lesen(const std::filesystem::path& pfad);

// The entries of a folder in the order the file system lists them; entries that cannot be read
// are left out. The error is the file system's text.
std::expected<std::vector<std::filesystem::path>, std::string> eintraege(const std::filesystem::path& ordner);

// The file name as UTF-8; none when it is not valid Unicode.
std::optional<std::string> name_als_text(const std::filesystem::path& pfad);

}  // namespace kern::ablage
