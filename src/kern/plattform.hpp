#pragma once
// The few operating-system services the core needs beyond the standard library.
// The native build implements them in src/posix, the Windows build in src/win.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace kern::plattform {

// Error values carry the system's own error text.
using Ergebnis = std::expected<void, std::string>;

// Creates or truncates the file, writes all bytes and flushes them to stable storage.
Ergebnis schreiben_dauerhaft(const std::filesystem::path& pfad, std::span<const std::uint8_t> bytes);

// Renames `von` onto `nach`, replacing an existing file; the new name is on disk when this returns.
Ergebnis ersetzen_dauerhaft(const std::filesystem::path& von, const std::filesystem::path& nach);

// Appends to a file, creating it. Other programs may hold it open meanwhile (read, write, delete).
// Returns false when the file could not be opened or the write failed.
bool anhaengen(const std::filesystem::path& pfad, std::span<const std::uint8_t> bytes);

std::uint32_t prozess_id();

// Names the calling thread for debuggers and crash reports; a failure is of no consequence.
void faden_benennen(const char* name);

}  // namespace kern::plattform
