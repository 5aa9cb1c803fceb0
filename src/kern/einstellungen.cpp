#include "kern/einstellungen.hpp"

#include <limits>

#include "kern/ablage/datei.hpp"
#include "kern/plattform.hpp"
#include "kern/utf8.hpp"

namespace kern::einstellungen {
namespace {

// A text that is not blank; the stored text is kept as it is, blanks included.
std::optional<std::string> nicht_leer(const json::Wert& objekt, std::string_view schluessel) {
  auto wert = json::text(objekt, schluessel);
  if (!wert || utf8::trimmen(*wert).empty()) return std::nullopt;
  return wert;
}

// Only integers within a signed 64-bit number count; 10.5, 1e3 and 2^63 do not.
std::optional<std::int32_t> koordinate(const json::Wert& objekt, std::string_view schluessel) {
  const json::Wert* wert = json::feld(objekt, schluessel);
  if (!wert || !wert->is_number_integer()) return std::nullopt;
  std::int64_t v;
  if (wert->is_number_unsigned()) {
    const auto u = wert->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    v = static_cast<std::int64_t>(u);
  } else {
    v = wert->get<std::int64_t>();
  }
  // The low 32 bits, read as a signed number.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}

std::optional<LeisteOrt> ort_lesen(const json::Wert& objekt) {
  const json::Wert* ort = json::feld(objekt, "leisteOrt");
  if (!ort) return std::nullopt;
  const auto x = koordinate(*ort, "x");
  const auto y = koordinate(*ort, "y");
  if (!x || !y) return std::nullopt;
  return LeisteOrt{*x, *y};
}

}  // namespace

Einstellungen Einstellungen::aus_json(const json::Wert& wert) {
  Einstellungen e;
  // Every accessor answers none for a value that is no object, so a damaged file is all defaults.
  if (auto server = nicht_leer(wert, "server")) e.server = std::move(*server);
  e.leiste = json::wahrheit(wert, "leiste").value_or(true);
  e.leiste_ort = ort_lesen(wert);
  if (auto mikrofon = nicht_leer(wert, "mikrofon")) e.mikrofon = std::move(*mikrofon);
  e.termin_fragen = json::wahrheit(wert, "terminFragen").value_or(true);
  if (auto sprache = json::text(wert, "sprache"); sprache && (*sprache == "de" || *sprache == "en"))
    e.sprache = std::move(*sprache);
  return e;
}

Einstellungen Einstellungen::laden(const std::filesystem::path& datenordner) {
  const std::filesystem::path datei = datenordner / DATEINAME;
  const auto inhalt = ablage::ganz_lesen(datei);
  Einstellungen e = aus_json(inhalt ? json::lies(*inhalt) : json::Wert());
  e.datei = datei;
  return e;
}

json::Wert Einstellungen::als_json() const {
  json::Wert ort = nullptr;
  if (leiste_ort) ort = json::Wert{{"x", leiste_ort->x}, {"y", leiste_ort->y}};
  return json::Wert{{"leiste", leiste},     {"leisteOrt", std::move(ort)}, {"mikrofon", mikrofon},
                    {"server", server},     {"sprache", sprache},          {"terminFragen", termin_fragen}};
}

void Einstellungen::sichern() const {
  // Settings that never came from `laden` have no file; ".tmp" in the working folder is none.
  if (datei.empty()) return;
  // einstellungen.tmp: the extension replaced, unlike the ".json.tmp" of the store's files.
  std::filesystem::path tmp = datei;
  tmp.replace_extension("tmp");
  const std::string inhalt = json::schoen(als_json());
  if (!plattform::schreiben_dauerhaft(tmp, utf8::bytes(inhalt))) return;
  (void)plattform::ersetzen_dauerhaft(tmp, datei);
}

std::string server_bereinigen(std::string_view text) {
  std::string_view s = utf8::trimmen(text);
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  if (s.starts_with("http://") || s.starts_with("https://")) return std::string(s);
  return "https://" + std::string(s);
}

}  // namespace kern::einstellungen
