#include "kern/json.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace kern::json {
namespace {

TEST(Json, LiesNurGanzeWerte) {
  struct Fall {
    std::string text;
    bool gueltig;
  } faelle[] = {
      {"{\"a\":1}", true},
      {"{\"a\":1}\n", true},
      {" \t\r\n[1, 2]\r\n\t ", true},
      {"\"t\\u00e4xt\"", true},
      {"{\"a\":1}x", false},
      {"{\"a\":1} {}", false},
      {"", false},
      {"   ", false},
      {"{\"a\":1,}", false},
      {"[1] // c", false},
      {"/* c */ [1]", false},
      {"{'a':1}", false},
      {"\"\xff\"", false},          // not UTF-8
      {"\"a\xc3\"", false},         // cut inside a character
      {"[\"\\ud800\"]", false},     // lone surrogate escape
      {"{\"a\":1}\f", false},       // form feed is no JSON white space
      {"NaN", false},
      {std::string("{\"a\":1}\0xyz", 10), false},  // the parser would stop at the NUL
      {std::string("{\"a\":1}\0", 8), false},
      {std::string("\"a\0b\"", 5), false},
      {"\xef\xbb\xbf{\"a\":1}", true},  // Notepad's byte-order mark
      {"{\"a\":1}\xef\xbb\xbf", false},
      {"\xef\xbb{\"a\":1}", false},
  };
  for (const auto& f : faelle) EXPECT_EQ(!lies(f.text).is_null(), f.gueltig) << f.text;
}

// A number beyond the double range costs only its own key: it reads as the largest value of its
// sign, and each key's rule decides what that means.
TEST(Json, ZahlenJenseitsDesBereichsAlsGroessterWert) {
  constexpr double MAX = std::numeric_limits<double>::max();
  const std::string hundert_nullen(100, '0');
  struct Fall {
    std::string text;
    double wert;
  } faelle[] = {
      {"1e400", MAX},
      {"-1e400", -MAX},
      {"1E+99999999999999999999999", MAX},
      {"-0.5e99999", -MAX},
      {"1" + hundert_nullen + hundert_nullen + hundert_nullen + hundert_nullen, MAX},  // an integer too
      {"-1" + hundert_nullen + hundert_nullen + hundert_nullen + hundert_nullen + ".5", -MAX},
      {"1.7976931348623157e308", MAX},
      {"1.7976931348623159e308", MAX},  // beyond the largest double, so no longer rounded to it
      {"179.77e306", MAX},
      {"0.001e312", MAX},
      {"0.001e311", 1e308},
      {"1e308", 1e308},
      {"123.45e306", 1.2345e308},
      {"1.7976931348623155e308", 1.7976931348623155e308},
      {"1e-400", 0.0},
      {"0e99999", 0.0},
      {"-0.0e400", 0.0},
  };
  for (const auto& f : faelle) {
    const Wert w = lies("{\"n\": " + f.text + ", \"rest\": [\"1e400\", true]}");
    ASSERT_TRUE(w.is_object()) << f.text;
    EXPECT_EQ(w.at("n").get<double>(), f.wert) << f.text;
    EXPECT_EQ(w.at("rest"), Wert::parse(R"(["1e400", true])")) << f.text;
  }
  EXPECT_EQ(lies("1e400").get<double>(), MAX);
  EXPECT_EQ(als_u64(lies("[1e400]")[0]), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(als_u64(lies("[-1e400]")[0]), 0u);
  // Still only where a number may stand.
  EXPECT_TRUE(lies("[1e400x]").is_null());
  EXPECT_TRUE(lies("[01e400]").is_null());
  EXPECT_TRUE(lies("[1e400 1]").is_null());
}

TEST(Json, TiefeHoechstens128) {
  auto verschachtelt = [](int tiefe, char auf, char zu) { return std::string(tiefe, auf) + std::string(tiefe, zu); };
  EXPECT_TRUE(lies(verschachtelt(128, '[', ']')).is_array());
  EXPECT_TRUE(lies(verschachtelt(129, '[', ']')).is_null());
  // Brackets inside strings do not count, escaped quotes do not end a string.
  EXPECT_TRUE(lies("[\"" + std::string(300, '[') + "\\\"]\"]").is_array());
  // A deep text must not take the process down.
  EXPECT_TRUE(lies(std::string(1'000'000, '[')).is_null());
}

TEST(Json, SchreibtSortiertEingerueckt) {
  Wert o = Wert::object();
  o["zeta"] = "ä\n\"";
  o["alpha"] = Wert::array();
  o["Mitte"] = Wert::object();
  o["liste"] = {1, true, nullptr};
  EXPECT_EQ(schoen(o),
            "{\n  \"Mitte\": {},\n  \"alpha\": [],\n  \"liste\": [\n    1,\n    true,\n    null\n  ],\n"
            "  \"zeta\": \"ä\\n\\\"\"\n}");
  EXPECT_EQ(kompakt(o), "{\"Mitte\":{},\"alpha\":[],\"liste\":[1,true,null],\"zeta\":\"ä\\n\\\"\"}");
}

TEST(Json, KaputtesUtf8WirdBeimSchreibenErsetzt) {
  Wert o = {{"a", std::string("x\xff")}};
  EXPECT_EQ(kompakt(o), "{\"a\":\"x\xef\xbf\xbd\"}");
}

TEST(Json, ZahlenregelU64) {
  constexpr auto MAX = std::numeric_limits<std::uint64_t>::max();
  struct Fall {
    const char* text;
    std::optional<std::uint64_t> wert;
  } faelle[] = {
      {"12", 12},
      {"18446744073709551615", MAX},
      {"-5", 0},
      {"12.9", 12},
      {"-0.5", 0},
      {"1e3", 1000},
      {"1.5e1", 15},
      {"18446744073709551616", MAX},  // too large for an integer, read as a float
      {"1e30", MAX},
      {"-1e30", 0},
      {"\"4\"", std::nullopt},
      {"true", std::nullopt},
      {"null", std::nullopt},
      {"[1]", std::nullopt},
  };
  for (const auto& f : faelle) EXPECT_EQ(als_u64(lies(f.text)), f.wert) << f.text;
}

TEST(Json, FelderMitTyp) {
  const Wert o = lies(R"({"t":"x","b":false,"n":3,"z":null})");
  EXPECT_EQ(text(o, "t"), "x");
  EXPECT_EQ(text(o, "n"), std::nullopt);
  EXPECT_EQ(text(o, "fehlt"), std::nullopt);
  EXPECT_EQ(wahrheit(o, "b"), false);
  EXPECT_EQ(wahrheit(o, "z"), std::nullopt);
  EXPECT_EQ(u64(o, "n"), 3u);
  EXPECT_EQ(u64(o, "t"), std::nullopt);
  EXPECT_EQ(text(lies("[1]"), "t"), std::nullopt);
}

TEST(Json, ZaehlerNurNichtNegativeGanzeZahlen) {
  using Karte = std::map<std::string, std::uint32_t>;
  const Wert o = lies(R"({"k": {"a": 3, "b": "4", "c": -1, "d": 2.0, "e": 4294967298, "f": null, "g": -0}, "l": [1]})");
  EXPECT_EQ(zaehler(o, "k"), (Karte{{"a", 3}, {"e", 2}, {"g", 0}}));
  // Built in code, a number is a signed integer.
  EXPECT_EQ(zaehler(Wert{{"k", {{"a", 7}}}}, "k"), (Karte{{"a", 7}}));
  EXPECT_EQ(zaehler(o, "l"), Karte{});
  EXPECT_EQ(zaehler(o, "fehlt"), Karte{});
}

}  // namespace
}  // namespace kern::json
