/*
 * Checks the conversions between calendar dates, day counts from 1 January 1970, ISO 8601 texts
 * and milliseconds since 1970. The day count is tested against fixed values and then against its
 * own inverse, and the text functions against one fixed instant and some calendar edges.
 */
#include "kern/zeit.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace kern::zeit {
namespace {

TEST(Zeit, TageAusDatum) {
  struct Fall {
    std::int64_t j;
    std::uint32_t m, t;
    // Months and days out of range carry over instead of failing. 1 March 2000 is 10957 + 31 + 29
    // = 11017, which includes the leap day.
    std::int64_t tage;
  } faelle[] = {
      {1970, 1, 1, 0},        {2000, 3, 1, 11017},   {1969, 12, 31, -1},  {2024, 2, 29, 19782},
      {2000, 1, 1, 10957},    {1600, 1, 1, -135140}, {2025, 13, 1, 20454},  // month 13: January 2026
      {2025, 3, 0, 20147},                                                   // day 0: 28 February 2025
  };
  for (const auto& f : faelle) EXPECT_EQ(tage_aus_datum(f.j, f.m, f.t), f.tage) << f.j << "-" << f.m << "-" << f.t;
}

TEST(Zeit, DatumAusTagenIstUmkehrung) {
  // Covers about 2,190 years on either side of 1970. The step is no multiple of a year's length,
  // so month and day keep shifting.
  for (std::int64_t tage = -800000; tage < 800000; tage += 997) {
    const Datum d = datum_aus_tagen(tage);
    ASSERT_EQ(tage_aus_datum(d.jahr, d.monat, d.tag), tage) << tage;
    // The way back accepts month 13 as well, so the round trip alone would not reveal a month out
    // of range.
    ASSERT_GE(d.monat, 1u);
    ASSERT_LE(d.monat, 12u);
  }
}

TEST(Zeit, AusIso) {
  constexpr std::uint64_t basis = 1'741'338'900'000;
  struct Fall {
    const char* text;
    // An offset is subtracted, so 10:15+01:00 and 04:45-04:30 both give 09:15 UTC, and a text
    // without a zone is read as UTC. Fractions are cut to milliseconds: .07 gives 70 and .123456
    // gives 123. A time before 1970 has no unsigned value and is refused.
    std::optional<std::uint64_t> ms;
  } faelle[] = {
      {"2025-03-07T09:15:00Z", basis},
      {"2025-03-07T10:15:00+01:00", basis},
      {"2025-03-07T04:45:00-04:30", basis},
      {"2025-03-07T09:15:00", basis},
      {"2025-03-07T09:15:00.5Z", basis + 500},
      {"2025-03-07T09:15:00.123456Z", basis + 123},
      {"2025-03-07T09:15:00.Z", basis},
      {"2025-03-07T09:15:00.07", basis + 70},
      {"2025-03-07T09_15_00Z", basis},  // the time separators are not looked at
      {"2025-02-35T09:15:00Z", basis},  // 35 February 2025 runs on to 7 March
      {"2025-03-07T09:14:60Z", basis},
      {"1970-01-01T00:00:00Z", 0},
      {"2025-03-07 09:15:00Z", std::nullopt},
      {"2025-03-07T09:15:00+0100", std::nullopt},
      {"2025-03-07T09:15:00+01", std::nullopt},
      {"2025-03-07T09:15:00z", std::nullopt},
      {"2025-03-07T09:15:00Zx", std::nullopt},
      {"2025-03-07t09:15:00Z", std::nullopt},
      {"2025-03-07T09:15", std::nullopt},
      {"2025-03-0xT09:15:00Z", std::nullopt},
      {"2025--1-07T09:15:00Z", std::nullopt},
      {"1969-12-31T23:59:59Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& f : faelle) EXPECT_EQ(aus_iso(f.text), f.ms) << f.text;
}

TEST(Zeit, Zeitstempel) {
  struct Fall {
    std::uint64_t ms;
    const char* text;
  } faelle[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {1'741'338'900'123, "2025-03-07T09:15:00.123Z"},
      {1'735'689'599'999, "2024-12-31T23:59:59.999Z"},
      {1'709'164'800'000, "2024-02-29T00:00:00.000Z"},
      {951'782'400'000, "2000-02-29T00:00:00.000Z"},
  };
  for (const auto& f : faelle) EXPECT_EQ(zeitstempel(f.ms), f.text) << f.ms;
}

TEST(Zeit, UhrVor1970ZaehltAlsNull) {
  using namespace std::chrono;
  // Converted to unsigned without a check, minus five seconds would become a huge time in the
  // future.
  EXPECT_EQ(ms_seit_1970(system_clock::time_point(seconds(-5))), 0u);
  EXPECT_EQ(ms_seit_1970(system_clock::time_point(milliseconds(1234))), 1234u);
}

}  // namespace
}  // namespace kern::zeit
