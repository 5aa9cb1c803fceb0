/*
 * Converts between calendar dates, ISO-8601 text and milliseconds since 1970, with pure functions
 * that share no state. Both directions go through a day number: text is split into fields, which
 * become days and then milliseconds, while a time stamp is cut into days and a rest that is
 * formatted. The two calendar functions are inverses that count in 400-year eras of 146097 days
 * and in years that begin in March.
 */
#include "kern/zeit.hpp"

#include <fmt/format.h>

namespace kern::zeit {
namespace {

// Rounds toward minus infinity, where plain division cuts toward zero: -1 by 400 gives -1, not 0.
// Dates before year 0 need this so that the year within the era stays in 0..399.
constexpr std::int64_t boden_div(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// A field as a standard signed integer parse reads it: optional sign, then digits only.
std::optional<std::int64_t> ganzzahl(std::string_view s) {
  bool negativ = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negativ = s[0] == '-';
    s.remove_prefix(1);
  }
  // Catches the empty field and a lone sign alike.
  if (s.empty()) return std::nullopt;
  std::int64_t wert = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    // No overflow check is needed, as `aus_iso` passes at most four characters.
    wert = wert * 10 + (c - '0');
  }
  return negativ ? -wert : wert;
}

bool ziffer(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::int64_t tage_aus_datum(std::int64_t jahr, std::uint32_t monat, std::uint32_t tag) {
  // Wide arithmetic: months and days are taken as they come and may be far out of range.
  const std::int64_t m = monat;
  const std::int64_t d = tag;
  const std::int64_t y = m <= 2 ? jahr - 1 : jahr;
  const std::int64_t era = boden_div(y, 400);
  const std::int64_t yoe = y - era * 400;
  // March is month 0 and February month 11, so the leap day falls at the end of the year and
  // shifts no other month.
  const std::int64_t mp = m > 2 ? m - 3 : m + 9;
  const std::int64_t doy = (153 * mp + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01 the era is 4, yoe 369 and doe 135080: 584388 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

Datum datum_aus_tagen(std::int64_t tage) {
  const std::int64_t z = tage + 719468;
  const std::int64_t era = boden_div(z, 146097);
  const std::int64_t doe = z - era * 146097;
  // The corrections take out leap days before dividing. On the last day of an era, doe 146096,
  // they give 145999 / 365 = 399; without the last term it would be year 400.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const auto tag = static_cast<std::uint32_t>(doy - (153 * mp + 2) / 5 + 1);
  const auto monat = static_cast<std::uint32_t>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (monat <= 2 ? 1 : 0), monat, tag};
}

std::optional<std::uint64_t> aus_iso(std::string_view s) {
  // The length check comes first: it keeps the fixed indexes and `substr` positions below within
  // the text.
  if (s.size() < 19 || s[4] != '-' || s[7] != '-' || s[10] != 'T') return std::nullopt;
  const auto jahr = ganzzahl(s.substr(0, 4));
  const auto monat = ganzzahl(s.substr(5, 2));
  const auto tag = ganzzahl(s.substr(8, 2));
  const auto stunde = ganzzahl(s.substr(11, 2));
  const auto minute = ganzzahl(s.substr(14, 2));
  const auto sekunde = ganzzahl(s.substr(17, 2));
  if (!jahr || !monat || !tag || !stunde || !minute || !sekunde) return std::nullopt;
  // A negative month or day has no calendar meaning at all (unlike 13 or 0, which run on).
  if (*monat < 0 || *tag < 0) return std::nullopt;

  std::int64_t millis = 0;
  std::size_t rest = 19;
  if (s.size() > 19 && s[19] == '.') {
    std::size_t ende = 20;
    while (ende < s.size() && ziffer(s[ende])) ++ende;
    const std::string_view ziffern = s.substr(20, ende - 20);
    // Missing digits count as 0 and those after the third are dropped: ".5" gives 500, ".1239"
    // gives 123.
    for (std::size_t i = 0; i < 3; ++i) millis = millis * 10 + (i < ziffern.size() ? ziffern[i] - '0' : 0);
    rest = ende;
  }

  const std::string_view zone = s.substr(rest);
  std::int64_t versatz_s = 0;
  if (zone.empty() || zone == "Z") {
  } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && ziffer(zone[1]) && ziffer(zone[2]) &&
             zone[3] == ':' && ziffer(zone[4]) && ziffer(zone[5])) {
    const std::int64_t minuten = ((zone[1] - '0') * 10 + (zone[2] - '0')) * 60 + (zone[4] - '0') * 10 + (zone[5] - '0');
    versatz_s = (zone[0] == '-' ? -minuten : minuten) * 60;
  } else {
    return std::nullopt;
  }

  const std::int64_t tage =
      tage_aus_datum(*jahr, static_cast<std::uint32_t>(*monat), static_cast<std::uint32_t>(*tag));
  // The offset is subtracted to reach UTC: 09:15 at +01:00 becomes 08:15.
  const std::int64_t ergebnis =
      (tage * 86400 + *stunde * 3600 + *minute * 60 + *sekunde - versatz_s) * 1000 + millis;
  if (ergebnis < 0) return std::nullopt;
  return static_cast<std::uint64_t>(ergebnis);
}

std::string zeitstempel(std::uint64_t ms) {
  const std::uint64_t tage = ms / 86'400'000;
  const std::uint64_t im_tag = ms % 86'400'000;
  const Datum d = datum_aus_tagen(static_cast<std::int64_t>(tage));
  // 90061005 ms is day 1 with 3661005 ms left, so 1970-01-02T01:01:01.005Z.
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", d.jahr, d.monat, d.tag, im_tag / 3'600'000,
                     im_tag / 60'000 % 60, im_tag / 1000 % 60, im_tag % 1000);
}

std::uint64_t ms_seit_1970(std::chrono::system_clock::time_point zeitpunkt) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(zeitpunkt.time_since_epoch()).count();
  // Checked before the cast, which would turn a negative count into a huge one.
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

std::uint64_t jetzt_ms() { return ms_seit_1970(std::chrono::system_clock::now()); }

}  // namespace kern::zeit
