#include "kern/json.hpp"

#include <algorithm>

#include "kern/zahl.hpp"

namespace kern::json {
namespace {

// The largest double, written so that it reads back exactly.
constexpr std::string_view GROESSTE = "1.7976931348623157e308";

bool ziffer(char c) { return c >= '0' && c <= '9'; }

// One number as the grammar has it: "-"? ("0" | [1-9][0-9]*) ("." [0-9]+)? ([eE] [+-]? [0-9]+)?
bool ist_zahl(std::string_view s) {
  std::size_t i = 0;
  const auto ziffern = [&] {
    const std::size_t anfang = i;
    while (i < s.size() && ziffer(s[i])) ++i;
    return i - anfang;
  };
  if (i < s.size() && s[i] == '-') ++i;
  if (i < s.size() && s[i] == '0') {
    ++i;
  } else if (ziffern() == 0) {
    return false;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (ziffern() == 0) return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (ziffern() == 0) return false;
  }
  return i == s.size();
}

// Whether a number of the grammar is at least the largest double's shortest form. Everything
// from there on rounds to that double or overflows, so replacing all of these by it reads the
// ones in range exactly as the parser would and the others as the largest value.
bool am_rand(std::string_view s) {
  if (s.front() == '-') s.remove_prefix(1);
  std::int64_t exponent = 0;
  if (const std::size_t e = s.find_first_of("eE"); e != std::string_view::npos) {
    std::string_view ex = s.substr(e + 1);
    const bool negativ = ex.front() == '-';
    if (ex.front() == '+' || ex.front() == '-') ex.remove_prefix(1);
    // Held far beyond any double's range and far within the integer's.
    for (char c : ex) exponent = std::min<std::int64_t>(exponent * 10 + (c - '0'), 1'000'000'000);
    if (negativ) exponent = -exponent;
    s = s.substr(0, e);
  }
  const std::size_t punkt = s.find('.');
  const std::string_view ganz = s.substr(0, punkt);
  const std::string_view bruch = punkt == std::string_view::npos ? std::string_view() : s.substr(punkt + 1);
  // The power of ten of the first significant digit, and the digits from there on.
  std::int64_t stelle;
  std::string_view vorn, hinten;
  if (const std::size_t p = ganz.find_first_not_of('0'); p != std::string_view::npos) {
    stelle = static_cast<std::int64_t>(ganz.size() - 1 - p);
    vorn = ganz.substr(p), hinten = bruch;
  } else if (const std::size_t q = bruch.find_first_not_of('0'); q != std::string_view::npos) {
    stelle = -static_cast<std::int64_t>(q + 1);
    vorn = bruch.substr(q);
  } else {
    return false;  // zero, whatever its exponent
  }
  stelle += exponent;
  if (stelle != 308) return stelle > 308;
  std::string bedeutend = std::string(vorn) + std::string(hinten);
  bedeutend.erase(bedeutend.find_last_not_of('0') + 1);
  // Without trailing zeros, digit strings compare like the numbers they begin.
  return bedeutend >= "17976931348623157";
}

struct Vorbereitet {
  bool brauchbar = true;
  // The text with every number beyond the double range replaced; empty when none was.
  std::string ersetzt;
};

// What the parser does not check by itself: its depth, a NUL byte (the parser would take it as
// the end of the input), and numbers beyond the double range (it would fail the whole text).
Vorbereitet vorbereiten(std::string_view bytes) {
  Vorbereitet v;
  int tiefe = 0;
  bool im_text = false;
  bool maskiert = false;
  std::size_t uebernommen = 0;  // bytes of `bytes` already in `v.ersetzt`
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\0') return {false, {}};
    if (im_text) {
      if (maskiert) {
        maskiert = false;
      } else if (c == '\\') {
        maskiert = true;
      } else if (c == '"') {
        im_text = false;
      }
      continue;
    }
    if (c == '"') {
      im_text = true;
    } else if (c == '[' || c == '{') {
      if (++tiefe > MAX_TIEFE) return {false, {}};
    } else if (c == ']' || c == '}') {
      --tiefe;
    } else if (c == '-' || ziffer(c)) {
      std::size_t ende = i;
      const auto in_zahl = [](char z) { return ziffer(z) || z == '+' || z == '-' || z == '.' || z == 'e' || z == 'E'; };
      while (ende < bytes.size() && in_zahl(bytes[ende])) ++ende;
      const std::string_view zahl = bytes.substr(i, ende - i);
      if (ist_zahl(zahl) && am_rand(zahl)) {
        v.ersetzt.append(bytes.substr(uebernommen, i - uebernommen));
        if (c == '-') v.ersetzt += '-';
        v.ersetzt.append(GROESSTE);
        uebernommen = ende;
      }
      i = ende - 1;
    }
  }
  if (uebernommen > 0) v.ersetzt.append(bytes.substr(uebernommen));
  return v;
}

std::string ausgeben(const Wert& wert, int einzug) {
  try {
    // Ill-formed UTF-8 that reached a string is written replaced rather than failing the file.
    return wert.dump(einzug, ' ', false, Wert::error_handler_t::replace);
  } catch (...) {
    return "null";
  }
}

}  // namespace

Wert lies(std::string_view bytes) {
  const Vorbereitet v = vorbereiten(bytes);
  if (!v.brauchbar) return nullptr;
  const std::string_view text = v.ersetzt.empty() ? bytes : std::string_view(v.ersetzt);
  try {
    Wert wert = Wert::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false,
                            /*ignore_comments=*/false);
    if (wert.is_discarded()) return nullptr;
    return wert;
  } catch (...) {
    return nullptr;
  }
}

std::string schoen(const Wert& wert) { return ausgeben(wert, 2); }

std::string kompakt(const Wert& wert) { return ausgeben(wert, -1); }

std::optional<std::uint64_t> als_u64(const Wert& wert) {
  if (wert.is_number_unsigned()) return wert.get<std::uint64_t>();
  if (wert.is_number_integer()) {
    const auto v = wert.get<std::int64_t>();
    return v < 0 ? 0 : static_cast<std::uint64_t>(v);
  }
  if (wert.is_number_float()) return zahl::u64_gekappt(wert.get<double>());
  return std::nullopt;
}

const Wert* feld(const Wert& objekt, std::string_view schluessel) {
  if (!objekt.is_object()) return nullptr;
  const auto it = objekt.find(schluessel);
  return it == objekt.end() ? nullptr : &*it;
}

std::optional<std::string> text(const Wert& objekt, std::string_view schluessel) {
  const Wert* w = feld(objekt, schluessel);
  if (!w || !w->is_string()) return std::nullopt;
  return w->get_ref<const std::string&>();
}

std::optional<bool> wahrheit(const Wert& objekt, std::string_view schluessel) {
  const Wert* w = feld(objekt, schluessel);
  if (!w || !w->is_boolean()) return std::nullopt;
  return w->get<bool>();
}

std::optional<std::uint64_t> u64(const Wert& objekt, std::string_view schluessel) {
  const Wert* w = feld(objekt, schluessel);
  return w ? als_u64(*w) : std::nullopt;
}

std::map<std::string, std::uint32_t> zaehler(const Wert& objekt, std::string_view schluessel) {
  std::map<std::string, std::uint32_t> karte;
  const Wert* w = feld(objekt, schluessel);
  if (!w || !w->is_object()) return karte;
  for (const auto& [name, wert] : w->items()) {
    if (wert.is_number_unsigned()) {
      karte[name] = static_cast<std::uint32_t>(wert.get<std::uint64_t>());
    } else if (wert.is_number_integer() && wert.get<std::int64_t>() >= 0) {
      karte[name] = static_cast<std::uint32_t>(wert.get<std::int64_t>());
    }
  }
  return karte;
}

}  // namespace kern::json
