#pragma once
// UTF-8 text and file paths: every text in the program is UTF-8, paths are converted at the edge.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kern::utf8 {

std::filesystem::path pfad(std::string_view text);
std::string aus_pfad(const std::filesystem::path& pfad);

// Decodes the scalar value starting at `pos` and its byte length; none for an ill-formed sequence
// (overlong forms, surrogates and values above U+10FFFF included).
struct Zeichen {
  char32_t wert;
  std::size_t laenge;
};
std::optional<Zeichen> zeichen_bei(std::string_view text, std::size_t pos);

bool gueltig(std::string_view text);

// Whether the scalar value is white space in Unicode's sense (the no-break space of a pasted
// address included).
bool leerraum(char32_t zeichen);

// `text` without white space at both ends. Ill-formed bytes count as content and stay.
std::string_view trimmen(std::string_view text);

// Outside bytes as valid UTF-8: every ill-formed sequence (its longest valid beginning, at least
// one byte) becomes one U+FFFD, so a character cut at the end also ends in U+FFFD.
std::string ersetzt(std::string_view bytes);

// The first `zeichen` scalar values of `text` (all of it when shorter). An ill-formed byte counts
// as one character.
std::string_view anfang(std::string_view text, std::size_t zeichen);

// The first `zeichen` scalar values of `text`, followed by "…" when more came after them: texts
// from outside that are stored or logged keep a bounded size and show that they were cut.
std::string gekappt(std::string_view text, std::size_t zeichen);

// `text` on one line: LF, CR and tab as "\n", "\r", "\t", every other control character (C0,
// DEL, C1) and the line and paragraph separators U+2028/U+2029 as "\u{hex}". A byte listed in
// `auch` gets a backslash before it (a quoting caller's quote and the backslash itself). Ill-formed
// bytes stay as they are.
std::string maskiert(std::string_view text, std::string_view auch = {});

// Text from outside as menus, tips and balloons show it: every control character (C0, DEL, C1;
// tab and line breaks too) becomes a blank, and the bidirectional embeddings, overrides and
// isolates U+202A..U+202E and U+2066..U+2069 are dropped, so such a text can neither break the
// line, split a menu entry at a tab, nor show its neighbours reversed. Ill-formed bytes stay.
std::string anzeigetext(std::string_view text);

// UTF-16 units of `text` as the Windows layer converts it: two for a scalar value beyond U+FFFF,
// one for any other and for each ill-formed byte (which becomes at most one U+FFFD).
std::size_t utf16_laenge(std::string_view text);
// All of `text` when it has at most `einheiten` UTF-16 units, else its longest beginning that
// fits with "…" after it (the whole result within `einheiten`); never splits a character.
std::string utf16_gekappt(std::string_view text, std::size_t einheiten);

inline std::span<const std::uint8_t> bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
// The other way round, e.g. a reply body for the JSON reader; the bytes are not checked.
inline std::string_view als_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace kern::utf8
