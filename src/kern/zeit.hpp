#pragma once
// Calendar arithmetic and time stamps. All times here are UTC.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kern::zeit {

// Days since 1970-01-01 in the proleptic Gregorian calendar (negative before 1970). Months and
// days outside their range simply run on: month 13 is January of the next year, day 0 the last
// day of the month before.
std::int64_t tage_aus_datum(std::int64_t jahr, std::uint32_t monat, std::uint32_t tag);

struct Datum {
  std::int64_t jahr;
  std::uint32_t monat;  // 1..12
  std::uint32_t tag;    // 1..31
};
Datum datum_aus_tagen(std::int64_t tage);

// Milliseconds since 1970 of an ISO-8601 text such as 2025-03-07T09:15:00.5+01:00; none when the
// form is not accepted or the time lies before 1970.
std::optional<std::uint64_t> aus_iso(std::string_view text);

// "YYYY-MM-DDThh:mm:ss.mmmZ" of milliseconds since 1970; the log and the record's "beginn".
std::string zeitstempel(std::uint64_t ms);

// Milliseconds since 1970 of a system-clock reading; a clock before 1970 counts as 0.
std::uint64_t ms_seit_1970(std::chrono::system_clock::time_point zeitpunkt);
std::uint64_t jetzt_ms();

}  // namespace kern::zeit
