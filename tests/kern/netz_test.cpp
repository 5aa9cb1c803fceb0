/*
 * Checks how a web address is split into host, path, port and a secure flag, and how request
 * headers are joined into one block. Both functions hand back either a value or an error text, so
 * success is compared with the whole value and failure with the exact message. Each table runs
 * through one loop.
 */
#include "kern/netz.hpp"

#include <gtest/gtest.h>

namespace kern::netz {
namespace {

TEST(Url, Adressen) {
  struct Fall {
    const char* adresse;
    std::string host, pfad;
    // Without a port in the address the scheme decides: 443 for https, 80 for http. Port 0, a
    // leading plus and leading zeros are accepted, so 00065535 reads as 65535.
    std::uint16_t port;
    bool sicher;
  } faelle[] = {
      {"https://host", "host", "/", 443, true},
      {"http://host", "host", "/", 80, false},
      {"http://host:8080/a/b?x=1", "host", "/a/b?x=1", 8080, false},
      {"https://[::1]:8443/x", "::1", "/x", 8443, true},
      {"http://[fe80::1%25eth0]/", "fe80::1%25eth0", "/", 80, false},
      {"https://[::1]x:1/y", "::1", "/y", 443, true},  // text after the bracket that is no port
      {"http://host:+81/", "host", "/", 81, false},
      {"http://host:0/", "host", "/", 0, false},
      {"http://host:00065535", "host", "/", 65535, false},
      {"http://a:b:9/", "a:b", "/", 9, false},  // the last colon separates the port
      {"https://host/?q=a/b", "host", "/?q=a/b", 443, true},
  };
  for (const auto& f : faelle) {
    const auto url = Url::lies(f.adresse);
    // Stops the test on failure, because the next line dereferences the result.
    ASSERT_TRUE(url) << f.adresse << ": " << url.error();
    EXPECT_EQ(*url, (Url{f.host, f.pfad, f.port, f.sicher})) << f.adresse;
  }
}

TEST(Url, Fehler) {
  struct Fall {
    const char* adresse;
    const char* fehler;
  } faelle[] = {
      {"ftp://host/x", "Adresse ohne http(s): ftp://host/x"},
      {"host/x", "Adresse ohne http(s): host/x"},
      {"HTTP://host/", "Adresse ohne http(s): HTTP://host/"},
      {"", "Adresse ohne http(s): "},
      {"https://[::1/x", "IPv6-Adresse ohne ]"},
      {"https://[]:80/", "Adresse ohne Host: https://[]:80/"},
      {"https://:443/", "Adresse ohne Host: https://:443/"},
      {"http://", "Adresse ohne Host: http://"},
      {"http://host:99999/", "Port ungültig"},
      {"http://host:65536", "Port ungültig"},
      {"http://host:8o/", "Port ungültig"},
      {"http://host:/", "Port ungültig"},
      {"http://[::1]:/", "Port ungültig"},
      {"http://host:+/", "Port ungültig"},
      {"http://host:-1/", "Port ungültig"},
      {"http://host:99999999999999999999999/", "Port ungültig"},
  };
  for (const auto& f : faelle) {
    const auto url = Url::lies(f.adresse);
    ASSERT_FALSE(url) << f.adresse;
    EXPECT_EQ(url.error(), f.fehler) << f.adresse;
  }
}

TEST(Kopfblock, ZeilenInDerGegebenenReihenfolge) {
  EXPECT_EQ(kopfblock({}), "");
  EXPECT_EQ(kopfblock({{"X-Sha256", "ab"}, {"Authorization", "Bearer t"}}),
            "X-Sha256: ab\r\nAuthorization: Bearer t\r\n");
}

TEST(Kopfblock, SteuerzeichenWerdenAbgewiesen) {
  // The NUL case gives an explicit length of 10 (8 bytes of text, the NUL and the x), since a
  // plain literal would end at the NUL.
  const std::pair<std::string, std::string> boese[] = {
      {"Authorization", "Bearer t\r\nX-Neu: 1"},
      {"Authorization", "Bearer t\n"},
      {"Authorization", "Bearer t\r"},
      {"Authorization", std::string("Bearer t\0x", 10)},
      {"X\r\nY", "1"},
  };
  for (const auto& kopf : boese) {
    const auto block = kopfblock({{"X-Sha256", "ab"}, kopf});
    ASSERT_FALSE(block) << ::testing::PrintToString(kopf);
    // Only the header's name goes into the message, so the bearer value stays out of error texts.
    EXPECT_EQ(block.error(), "Kopfzeile ungültig: " + kopf.first);
  }
}

}  // namespace
}  // namespace kern::netz
