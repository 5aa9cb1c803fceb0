/*
 * Checks how web addresses are taken apart and put together for the portal. rechner, schema and
 * ursprung read parts of an address, webadresse decides whether it is acceptable as a whole, and
 * ziel_pfad reduces a requested target to a path on the same host. uebergabe_adresse joins a base,
 * an optional token and such a target into the address to open. Bad input yields an empty result,
 * false or "/", not an exception.
 */
#include "kern/portal/adresse.hpp"

#include <gtest/gtest.h>

#include "kern/utf8.hpp"

namespace kern::portal {
namespace {

TEST(Rechner, Faelle) {
  struct Fall {
    std::string_view adresse;
    std::optional<std::string> host;
  } faelle[] = {
      {"https://Nutzer:Pa@ss@App.Tandorel.DE:8443/pfad/x?q=1#frag", "app.tandorel.de"},
      {"http://[::1]:8080/x", "[::1]"},
      {"http://[FE80::1%25eth0]/", "[fe80::1%25eth0]"},
      {"https://dienst.test", "dienst.test"},
      {"https://dienst.test?x=/", "dienst.test"},
      {"https://dienst.test#a@b", "dienst.test"},
      {"https://dienst.test:", "dienst.test"},
      // Browsers read a backslash in a web address as a slash.
      {"https://fremd.example\\@app.tandorel.de/", "fremd.example"},
      {"https://app.tandorel.de\\@fremd.example", "app.tandorel.de"},
      {"ftp://dienst.test/", std::nullopt},
      {"HTTPS://dienst.test/", std::nullopt},
      {"Http://dienst.test/", std::nullopt},
      {"https://", std::nullopt},
      {"https:///pfad", std::nullopt},
      {"https://nutzer@/pfad", std::nullopt},
      {"https://:443/", std::nullopt},
      {"http://[::1", std::nullopt},
      {" https://dienst.test/", std::nullopt},
      {"dienst.test", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(rechner(f.adresse), f.host) << f.adresse;
    // For these rows, being a web address and having a host must agree.
    EXPECT_EQ(webadresse(f.adresse), f.host.has_value()) << f.adresse;
  }
}

// The host is well formed in every row; only the rest decides. A raw quote would end a quoted
// argument, and "-P x" would then be read as a further option. Percent-encoded forms and non-ASCII
// letters pass.
TEST(Webadresse, NichtsDasDieBefehlszeileDesBrowsersBricht) {
  struct Fall {
    // The row with the NUL gives its length, 24, because a string_view made from a bare pointer
    // would stop at the NUL and never test it.
    std::string_view adresse;
    bool ja;
  } faelle[] = {
      {"https://fremd.example/a%20b?c=%22", true},
      {"https://fremd.example/\xc3\xbc", true},
      {"https://fremd.example/a b", false},
      {"https://fremd.example/\" -P x", false},
      {"https://fremd.example/\tx", false},
      {"https://fremd.example/\x7f", false},
      {std::string_view("https://fremd.example/\0x", 24), false},
  };
  for (const auto& f : faelle) EXPECT_EQ(webadresse(f.adresse), f.ja) << f.adresse;
}

// Returns what stands before the first colon, in lower case. Without a colon the whole text comes
// back, so a result does not prove that there was a scheme.
TEST(Schema, Faelle) {
  struct Fall {
    std::string_view adresse, schema;
  } faelle[] = {
      {"JavaScript:alert(1)", "javascript"},
      {"about:blank", "about"},
      {"ms-settings:", "ms-settings"},
      {"file:///C:/x", "file"},
      {"ohne-doppelpunkt", "ohne-doppelpunkt"},
      {":leer", ""},
      {"", ""},
  };
  for (const auto& f : faelle) EXPECT_EQ(schema(f.adresse), f.schema) << f.adresse;
}

// A missing or empty port becomes the scheme's default, 443 or 80, so the first three spellings
// compare equal. Ports are compared as numbers, "00080" being 80; 65536, signs and letters are
// refused, as is anything but a port after the closing bracket.
TEST(Ursprung, Faelle) {
  struct Fall {
    std::string_view adresse;
    std::optional<Ursprung> erwartet;
  } faelle[] = {
      {"https://App.Tandorel.de", Ursprung{true, "app.tandorel.de", 443}},
      {"https://app.tandorel.de:443/", Ursprung{true, "app.tandorel.de", 443}},
      {"https://app.tandorel.de:/", Ursprung{true, "app.tandorel.de", 443}},
      {"http://app.tandorel.de", Ursprung{false, "app.tandorel.de", 80}},
      {"http://127.0.0.1:8765/api", Ursprung{false, "127.0.0.1", 8765}},
      {"http://[::1]:00080", Ursprung{false, "[::1]", 80}},
      {"https://u@app.tandorel.de:8443", Ursprung{true, "app.tandorel.de", 8443}},
      {"https://app.tandorel.de:65536/", std::nullopt},
      {"https://app.tandorel.de:99999999999999999999/", std::nullopt},
      {"https://app.tandorel.de:+443/", std::nullopt},
      {"https://app.tandorel.de:44a/", std::nullopt},
      {"http://[::1]x/", std::nullopt},
      {"file:///C:/", std::nullopt},
  };
  for (const auto& f : faelle) EXPECT_EQ(ursprung(f.adresse), f.erwartet) << f.adresse;
}

// A target must begin with exactly one slash, since browsers read "//" and "/\" as the start of
// another host. Anything doubtful is replaced by "/" as a whole, not repaired. Control characters
// up to U+0085 are refused, while the space and U+00A0 pass unchanged.
TEST(ZielPfad, Faelle) {
  struct Fall {
    std::string_view ziel, pfad;
  } faelle[] = {
      {"/", "/"},
      {"/einstellungen#kalender", "/einstellungen#kalender"},
      {"/aufnahmen/a?b=c", "/aufnahmen/a?b=c"},
      {"", "/"},
      {"einstellungen", "/"},
      {"//fremd.example/x", "/"},
      {"/\\fremd.example", "/"},
      {"https://fremd.example/", "/"},
      // A browser drops tab, LF and CR: "//fremd.example" would be left, another host.
      {"/\t/fremd.example", "/"},
      {"/\n/fremd.example", "/"},
      {"/\r/fremd.example", "/"},
      {"/aufnahmen/a\tb", "/"},
      {std::string_view("/a\0b", 4), "/"},
      {"/a\x1f", "/"},
      {"/a\x7f", "/"},
      {"/a\u0085", "/"},
      {"/a b/\u00fc\u00a0", "/a b/\u00fc\u00a0"},
  };
  // Masked, so that control characters in a failing row do not garble the message.
  for (const auto& f : faelle) EXPECT_EQ(ziel_pfad(f.ziel), f.pfad) << utf8::maskiert(f.ziel);
}

// Trailing slashes of the base are dropped, so "//" plus "/" leaves one. Without a token the
// target is appended as it is; with one, both become query values and are percent-encoded: a raw
// "+" could be read as a space, and a raw "#" would cut off the rest before it reaches the server.
// Either way an unsuitable target has become "/" first, hence "ziel=%2F" for "kein-pfad".
TEST(UebergabeAdresse, Faelle) {
  struct Fall {
    std::string_view basis;
    std::optional<std::string_view> token;
    std::string_view ziel, erwartet;
  } faelle[] = {
      {"https://app.tandorel.de//", std::nullopt, "/", "https://app.tandorel.de/"},
      {"https://app.tandorel.de", std::nullopt, "/einstellungen#kalender",
       "https://app.tandorel.de/einstellungen#kalender"},
      {"https://app.tandorel.de/", std::nullopt, "//fremd.example", "https://app.tandorel.de/"},
      {"https://app.tandorel.de//", "e1", "/", "https://app.tandorel.de/api/v1/web-uebergabe?t=e1&ziel=%2F"},
      {"https://app.tandorel.de", "a+b/c=", "/einstellungen#kalender",
       "https://app.tandorel.de/api/v1/web-uebergabe?t=a%2Bb%2Fc%3D&ziel=%2Feinstellungen%23kalender"},
      {"https://app.tandorel.de", "e1", "kein-pfad", "https://app.tandorel.de/api/v1/web-uebergabe?t=e1&ziel=%2F"},
      {"https://app.tandorel.de", "", "/x", "https://app.tandorel.de/x"},
      {"https://app.tandorel.de", "e1", "/\t/fremd.example",
       "https://app.tandorel.de/api/v1/web-uebergabe?t=e1&ziel=%2F"},
      {"https://app.tandorel.de", std::nullopt, "/\t/fremd.example", "https://app.tandorel.de/"},
  };
  for (const auto& f : faelle)
    EXPECT_EQ(uebergabe_adresse(f.basis, f.token, f.ziel), f.erwartet) << f.basis << " " << f.ziel;
}

}  // namespace
}  // namespace kern::portal
