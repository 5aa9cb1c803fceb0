/*
 * Converts between UTF-8 strings and paths, and checks, trims, shortens, repairs and escapes UTF-8
 * text. Nearly everything rests on one strict decoder, zeichen_bei, which yields a code point with
 * its byte length, or nothing for an ill-formed sequence. The text loops advance by that length,
 * so they never cut a valid character. Each caller chooses its own answer to a bad byte: reject
 * it, replace it, or let it pass as a single unit. No state is shared between calls.
 */
#include "kern/utf8.hpp"

#include <fmt/format.h>

#include <utility>

namespace kern::utf8 {

std::filesystem::path pfad(std::string_view text) {
  // The char8_t string makes the path constructor read the bytes as UTF-8; from plain char,
  // Windows would use the active code page.
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string aus_pfad(const std::filesystem::path& pfad) {
  const std::u8string u = pfad.u8string();
  return std::string(u.begin(), u.end());
}

std::optional<Zeichen> zeichen_bei(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return std::nullopt;
  const auto b0 = static_cast<unsigned char>(text[pos]);
  if (b0 < 0x80) return Zeichen{b0, 1};
  std::size_t laenge;
  char32_t wert;
  char32_t minimum;
  if ((b0 & 0xE0) == 0xC0) {
    laenge = 2, wert = b0 & 0x1F, minimum = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    laenge = 3, wert = b0 & 0x0F, minimum = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    laenge = 4, wert = b0 & 0x07, minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  // Subtracting cannot wrap, because pos < text.size() was checked above.
  if (text.size() - pos < laenge) return std::nullopt;
  for (std::size_t i = 1; i < laenge; ++i) {
    const auto b = static_cast<unsigned char>(text[pos + i]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    wert = (wert << 6) | (b & 0x3F);
  }
  // The minimum rejects overlong forms: C0 AF decodes to 0x2F, below 0x80. Surrogates and values
  // beyond U+10FFFF are no characters either.
  if (wert < minimum || wert > 0x10FFFF || (wert >= 0xD800 && wert <= 0xDFFF)) return std::nullopt;
  return Zeichen{wert, laenge};
}

bool gueltig(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const auto z = zeichen_bei(text, pos);
    if (!z) return false;
    pos += z->laenge;
  }
  return true;
}

bool leerraum(char32_t z) {
  return (z >= 0x09 && z <= 0x0D) || z == 0x20 || z == 0x85 || z == 0xA0 || z == 0x1680 ||
         (z >= 0x2000 && z <= 0x200A) || z == 0x2028 || z == 0x2029 || z == 0x202F || z == 0x205F ||
         z == 0x3000;
}

// One forward pass remembers where the first non-blank character starts and the last one ends.
// Ill-formed bytes count as non-blank, so they are kept. The result is a view into `text` and
// lives no longer than its buffer.
std::string_view trimmen(std::string_view text) {
  std::size_t anfang = text.size();
  std::size_t ende = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const auto z = zeichen_bei(text, pos);
    const std::size_t laenge = z ? z->laenge : 1;
    if (!z || !leerraum(z->wert)) {
      if (anfang == text.size()) anfang = pos;
      ende = pos + laenge;
    }
    pos += laenge;
  }
  if (anfang == text.size()) return text.substr(0, 0);
  return text.substr(anfang, ende - anfang);
}

namespace {

// Bytes that begin the ill-formed sequence at `pos`: a lead byte and as many continuation bytes as
// could still have started a valid character.
std::size_t kaputte_laenge(std::string_view text, std::size_t pos) {
  const auto b0 = static_cast<unsigned char>(text[pos]);
  std::size_t laenge;
  // Only the second byte has narrower limits; they exclude overlong forms (E0, F0), surrogates
  // (ED) and values above U+10FFFF (F4).
  unsigned char min2 = 0x80, max2 = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    laenge = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    laenge = 3;
    if (b0 == 0xE0) min2 = 0xA0;
    if (b0 == 0xED) max2 = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    laenge = 4;
    if (b0 == 0xF0) min2 = 0x90;
    if (b0 == 0xF4) max2 = 0x8F;
  } else {
    return 1;
  }
  std::size_t i = 1;
  for (; i < laenge && pos + i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[pos + i]);
    const unsigned char lo = i == 1 ? min2 : 0x80, hi = i == 1 ? max2 : 0xBF;
    if (b < lo || b > hi) break;
  }
  return i;
}

}  // namespace

std::string ersetzt(std::string_view bytes) {
  std::string ergebnis;
  ergebnis.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    if (const auto z = zeichen_bei(bytes, pos)) {
      ergebnis.append(bytes.substr(pos, z->laenge));
      pos += z->laenge;
    } else {
      ergebnis += "\xEF\xBF\xBD";
      // At least 1, so the loop always advances. E2 82 41 gives one replacement character and then
      // "A"; ED A0 80 gives three, since A0 may not follow ED.
      pos += kaputte_laenge(bytes, pos);
    }
  }
  return ergebnis;
}

std::string_view anfang(std::string_view text, std::size_t zeichen) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < zeichen && pos < text.size(); ++n) {
    const auto z = zeichen_bei(text, pos);
    pos += z ? z->laenge : 1;
  }
  return text.substr(0, pos);
}

// The "…" comes on top of the limit: a shortened text has `zeichen` characters plus one.
std::string gekappt(std::string_view text, std::size_t zeichen) {
  const std::string_view kopf = anfang(text, zeichen);
  if (kopf.size() == text.size()) return std::string(text);
  return std::string(kopf) + "\u2026";
}

namespace {

// Control characters (Unicode's Cc) and the two separators some viewers break lines at.
bool bricht_zeile(char32_t z) { return z < 0x20 || (z >= 0x7F && z <= 0x9F) || z == 0x2028 || z == 0x2029; }

}  // namespace

std::string maskiert(std::string_view text, std::string_view auch) {
  std::string aus;
  aus.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const auto z = zeichen_bei(text, pos);
    if (!z) {
      aus += text[pos++];
      continue;
    }
    pos += z->laenge;
    // The length test comes first so that the cast to char loses nothing.
    if (z->laenge == 1 && auch.find(static_cast<char>(z->wert)) != std::string_view::npos) {
      aus += '\\';
      aus += static_cast<char>(z->wert);
    } else if (z->wert == '\n') {
      aus += "\\n";
    } else if (z->wert == '\r') {
      aus += "\\r";
    } else if (z->wert == '\t') {
      aus += "\\t";
    } else if (bricht_zeile(z->wert)) {
      aus += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(z->wert));
    } else {
      aus.append(text.substr(pos - z->laenge, z->laenge));
    }
  }
  return aus;
}

std::string anzeigetext(std::string_view text) {
  std::string aus;
  aus.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const auto z = zeichen_bei(text, pos);
    if (!z) {
      aus += text[pos++];
      continue;
    }
    const char32_t w = z->wert;
    if (w < 0x20 || (w >= 0x7F && w <= 0x9F)) {
      // A space rather than nothing, so that words parted by a tab or line break stay apart. The
      // bidirectional controls below are dropped, as they could reorder the displayed text.
      aus += ' ';
    } else if (!((w >= 0x202A && w <= 0x202E) || (w >= 0x2066 && w <= 0x2069))) {
      aus.append(text.substr(pos, z->laenge));
    }
    pos += z->laenge;
  }
  return aus;
}

namespace {

// The UTF-16 units of the character at `pos` and its byte length.
std::pair<std::size_t, std::size_t> einheiten_bei(std::string_view text, std::size_t pos) {
  const auto z = zeichen_bei(text, pos);
  if (!z) return {1, 1};
  // Characters above U+FFFF take a surrogate pair in UTF-16.
  return {z->wert > 0xFFFF ? 2 : 1, z->laenge};
}

}  // namespace

std::size_t utf16_laenge(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const auto [einheiten, laenge] = einheiten_bei(text, pos);
    n += einheiten;
    pos += laenge;
  }
  return n;
}

std::string utf16_gekappt(std::string_view text, std::size_t einheiten) {
  if (utf16_laenge(text) <= einheiten) return std::string(text);
  // Must precede the subtraction, which would wrap around at 0.
  if (einheiten == 0) return {};
  // One unit for the "…".
  const std::size_t platz = einheiten - 1;
  std::size_t pos = 0, n = 0;
  while (pos < text.size()) {
    const auto [e, laenge] = einheiten_bei(text, pos);
    // Stops before a pair that does not fit whole: "a😀b" with limit 3 leaves room for 2, "a" takes
    // 1, the emoji needs 2, so the result is "a…".
    if (n + e > platz) break;
    n += e;
    pos += laenge;
  }
  return std::string(text.substr(0, pos)) + "\u2026";
}

}  // namespace kern::utf8
