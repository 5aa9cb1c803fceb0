#include "kern/json.hpp"

#include "kern/zahl.hpp"

namespace kern::json {
namespace {

// The parser itself has no depth limit; measure before handing it the text.
bool zu_tief(std::string_view bytes) {
  int tiefe = 0;
  bool im_text = false;
  bool maskiert = false;
  for (char c : bytes) {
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
      if (++tiefe > MAX_TIEFE) return true;
    } else if (c == ']' || c == '}') {
      --tiefe;
    }
  }
  return false;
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
  if (zu_tief(bytes)) return nullptr;
  try {
    Wert wert = Wert::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false,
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
