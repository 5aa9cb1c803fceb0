#pragma once
// JSON reading and writing in one place. Objects are maps sorted by key bytes, so every written
// object lists its keys in ascending byte order. Nothing here throws.

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace kern::json {

using Wert = nlohmann::json;

inline constexpr int MAX_TIEFE = 128;

// Strict JSON in UTF-8, nesting at most 128 levels, only white space after the value, and no NUL
// byte anywhere; a leading byte-order mark (Notepad writes one) is skipped. Any failure gives
// null, which callers treat like an absent value. A number beyond the double range reads as the
// largest double of its sign, so it costs only its own key.
Wert lies(std::string_view bytes);

// Files: two blanks of indentation, no line feed after the closing brace.
std::string schoen(const Wert& wert);
// Request bodies.
std::string kompakt(const Wert& wert);

// The unsigned number rule of every local file: a non-negative integer as it is, a negative one as
// 0, a number with fraction or exponent cut toward zero and held within 0..2^64-1; none for
// anything that is not a number.
std::optional<std::uint64_t> als_u64(const Wert& wert);

// Members of an object; none when `objekt` is no object, the key is missing or the type differs.
const Wert* feld(const Wert& objekt, std::string_view schluessel);
std::optional<std::string> text(const Wert& objekt, std::string_view schluessel);
std::optional<bool> wahrheit(const Wert& objekt, std::string_view schluessel);
std::optional<std::uint64_t> u64(const Wert& objekt, std::string_view schluessel);
// Counts per name, such as chunks per track: only members holding a non-negative integer, of
// which the low 32 bits are kept; empty when the member is no object.
std::map<std::string, std::uint32_t> zaehler(const Wert& objekt, std::string_view schluessel);

}  // namespace kern::json
