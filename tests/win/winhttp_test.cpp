// The WinHTTP transport against the development service, which ctest starts beside this binary.

#include <winsock2.h>

#include "win/winhttp.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <regex>
#include <thread>
#include <vector>

#include "kern/json.hpp"
#include "kern/schnittstelle/schnittstelle.hpp"
#include "kern/utf8.hpp"
#include "tests/win/dienst.hpp"
#include "win/gemeinsam/text.hpp"

namespace win::winhttp {
namespace {

using test::als_text;
using test::Dienst;
using test::transport;

std::string hex(std::span<const std::uint8_t> bytes) {
  static constexpr char ZIFFERN[] = "0123456789abcdef";
  std::string s;
  for (const auto b : bytes) {
    s += ZIFFERN[b >> 4];
    s += ZIFFERN[b & 15];
  }
  return s;
}

// The pattern the service's "bytes" endpoint sends.
bool muster(const std::vector<std::uint8_t>& bytes) {
  // Because 65,536 % 251 is 25, a lost or doubled block of 64 KiB in the middle shifts the pattern
  // and shows. An empty body passes, so callers check the size as well.
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != i % 251) return false;
  }
  return true;
}

// Header names as they arrived, compared without case.
std::optional<std::string> kopfwert(const kern::json::Wert& echo, std::string_view name) {
  // The first match wins. nullopt means the header did not arrive, which differs from an empty
  // value: X-Leer must come back as "".
  for (const auto& paar : echo["kopf"]) {
    const std::string n = paar[0];
    // With both ends given, std::equal compares the lengths too, so a name that is merely the
    // beginning of another does not match.
    if (std::equal(n.begin(), n.end(), name.begin(), name.end(),
                   [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
      return paar[1].get<std::string>();
    }
  }
  return std::nullopt;
}

TEST_F(Dienst, MethodenMitKopfUndKoerper) {
  std::string alle_bytes;
  // Holds a zero byte and bytes that are not valid UTF-8: a body cut like a C string or converted
  // as text would show.
  for (int i = 0; i < 256; ++i) alle_bytes += static_cast<char>(i);
  struct Fall {
    const char* methode;
    kern::netz::Kopfzeilen kopf;
    std::string koerper;
  } faelle[] = {
      {"GET", {}, ""},
      {"PUT", {{"Content-Type", "audio/mp4"}, {"X-Sha256", "abc"}}, alle_bytes},
      {"POST", {{"Content-Type", "application/json"}, {"Authorization", "Bearer t"}}, R"({"a":"ü"})"},
      {"DELETE", {{"X-Leer", ""}}, ""},
  };
  for (const auto& f : faelle) {
    const auto antwort = senden(f.methode, "/_steuerung/echo?a=1&b=%20", f.kopf, f.koerper);
    ASSERT_TRUE(antwort) << f.methode << ": " << antwort.error();
    ASSERT_EQ(antwort->status, 200) << f.methode;
    const auto echo = kern::json::lies(als_text(antwort->koerper));
    EXPECT_EQ(echo["methode"], f.methode);
    EXPECT_EQ(echo["pfad"], "/_steuerung/echo?a=1&b=%20");
    EXPECT_EQ(echo["koerper_hex"], hex(kern::utf8::bytes(f.koerper))) << f.methode;
    for (const auto& [name, wert] : f.kopf) EXPECT_EQ(kopfwert(echo, name), wert) << f.methode << " " << name;
    EXPECT_EQ(kopfwert(echo, "User-Agent"), "Tandorel/0.1.0 (Windows)");
    // Nothing the caller did not ask for.
    if (f.kopf.empty()) {
      EXPECT_EQ(kopfwert(echo, "Content-Type"), std::nullopt) << f.methode;
    }
    // The length counts bytes: {"a":"ü"} has 9 characters but is 10 bytes in UTF-8.
    if (!f.koerper.empty()) {
      EXPECT_EQ(kopfwert(echo, "Content-Length"), std::to_string(f.koerper.size())) << f.methode;
    }
  }
}

// A 500 or 404 is an answer and arrives with its body; the error side of the result is for
// requests that got no usable answer.
TEST_F(Dienst, FehlerstatusSindAntworten) {
  steuern("POST", "fehler", {{"pfad", "/api/v1/ich"}, {"art", "status"}, {"status", 500}, {"koerper", "kaputt"}});
  auto antwort = senden("GET", "/api/v1/ich");
  ASSERT_TRUE(antwort) << antwort.error();
  EXPECT_EQ(antwort->status, 500);
  EXPECT_EQ(als_text(antwort->koerper), "kaputt");

  antwort = senden("GET", "/api/gibt-es-nicht");
  ASSERT_TRUE(antwort) << antwort.error();
  EXPECT_EQ(antwort->status, 404);
  EXPECT_EQ(kern::json::lies(als_text(antwort->koerper)), (kern::json::Wert{{"fehler", "unbekannter Pfad"}}));
}

TEST_F(Dienst, KoerperGanzBisZurGrenze) {
  // One byte below, at and above 64 KiB, where reading in blocks could lose or repeat a byte; then
  // the largest body allowed, 16 MiB. An empty body is a full answer too.
  for (const std::size_t n : {std::size_t{0}, std::size_t{65'535}, std::size_t{65'536}, std::size_t{65'537},
                              std::size_t{200'000}, GRENZE_ANTWORT_BYTES}) {
    const auto antwort = senden("GET", "/_steuerung/bytes?n=" + std::to_string(n));
    ASSERT_TRUE(antwort) << n << ": " << antwort.error();
    EXPECT_EQ(antwort->koerper.size(), n);
    EXPECT_TRUE(muster(antwort->koerper)) << n;
  }
  const auto zu_gross = senden("GET", "/_steuerung/bytes?n=" + std::to_string(GRENZE_ANTWORT_BYTES + 1));
  ASSERT_FALSE(zu_gross);
  EXPECT_EQ(zu_gross.error(), "Lesen: Antwort über 16777216 Byte");
}

TEST_F(Dienst, GetrennteVerbindungIstEinFehler) {
  steuern("POST", "fehler", {{"pfad", "/api/v1/ich"}, {"art", "trennen"}});
  const auto antwort = senden("GET", "/api/v1/ich");
  // The text begins with the step that failed, here receiving the answer. The number is 0x8007
  // followed by the Win32 code in hex: 12030 would read 0x80072EFE.
  ASSERT_FALSE(antwort);
  // One of WinHTTP's own codes (12xxx), with the system's text where it has one.
  EXPECT_TRUE(std::regex_match(antwort.error(), std::regex("Antwort: (.+ \\()?0x80072[EF][0-9A-F]{2}\\)?")))
      << antwort.error();
}

TEST_F(Dienst, VieleFaedenZugleich) {
  constexpr int FAEDEN = 8, JE = 12;
  std::atomic<int> richtig{0};
  std::vector<std::string> fehler(FAEDEN);
  std::vector<std::thread> faeden;
  for (int f = 0; f < FAEDEN; ++f) {
    faeden.emplace_back([&, f] {
      for (int i = 0; i < JE; ++i) {
        // Letter and length tell the requests apart: lengths run from 1000 to 7990 (f = 7, i =
        // 11), and the step of 997 per thread exceeds the 12 requests, so none repeats.
        const std::string koerper(1000 + 997 * f + i, static_cast<char>('a' + f));
        const auto antwort = senden("PUT", "/_steuerung/echo", {{"X-Faden", std::to_string(f)}}, koerper);
        if (!antwort) {
          // Needs no lock: each thread writes its own entry, the vector keeps its size, and
          // reading starts after the joins.
          fehler[f] = antwort.error();
          continue;
        }
        const auto echo = kern::json::lies(als_text(antwort->koerper));
        if (echo["koerper_hex"] == hex(kern::utf8::bytes(koerper)) && kopfwert(echo, "X-Faden") == std::to_string(f)) {
          ++richtig;
        }
      }
    });
  }
  for (auto& t : faeden) t.join();
  EXPECT_EQ(richtig, FAEDEN * JE);
  for (const auto& f : fehler) EXPECT_EQ(f, "");
}

TEST_F(Dienst, IchEndeZuEnde) {
  steuern("POST", "nutzer",
          {{"id", "u-42"}, {"name", "Jürgen"}, {"firma", "Firma"}, {"hinweis", {{"de", "Satz"}, {"en", "Sentence"}}}});
  const std::string token = steuern("POST", "token", {{"nutzer", "u-42"}})["token"];

  // The extra slashes must be dropped from the base: the service is expected to see /api/v1/ich.
  const auto klient = kern::schnittstelle::Schnittstelle::neu(basis + "//", token, transport());
  const auto ich = klient.ich();
  ASSERT_TRUE(ich) << ich.error().text();
  // The user was entered without a value for the third field, so it must come back as nullopt, not
  // as an empty text.
  EXPECT_EQ(*ich, (kern::schnittstelle::Ich{"u-42", "Jürgen", std::nullopt, "Firma",
                                            std::pair<std::string, std::string>{"Satz", "Sentence"}}));
  const auto empfangen = steuern("GET", "empfangen")["anfragen"];
  // Control calls made through steuern() are not listed, so the one entry is the request of ich().
  ASSERT_EQ(empfangen.size(), 1u);
  EXPECT_EQ(empfangen[0]["pfad"], "/api/v1/ich");
  EXPECT_EQ(kopfwert(empfangen[0], "Authorization"), "Bearer " + token);

  const auto fremd = kern::schnittstelle::Schnittstelle::neu(basis, "falsch", transport()).ich();
  EXPECT_EQ(fremd.error(), kern::schnittstelle::Fehler::nicht_angemeldet());
}

// A port nobody listens on: bound and closed again.
std::uint16_t freier_port() {
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 0;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  // sin_port stays 0, so bind picks a free port and getsockname tells which. The socket never
  // listens. A failure leaves port at 0, which the caller checks.
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int laenge = sizeof(adresse);
  std::uint16_t port = 0;
  if (s != INVALID_SOCKET && bind(s, reinterpret_cast<sockaddr*>(&adresse), laenge) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&adresse), &laenge) == 0) {
    port = ntohs(adresse.sin_port);
  }
  if (s != INVALID_SOCKET) closesocket(s);
  WSACleanup();
  return port;
}

TEST(WinHttp, AbgelehnteVerbindung) {
  ASSERT_TRUE(transport());
  const std::uint16_t port = freier_port();
  ASSERT_NE(port, 0);
  const auto antwort = transport()->senden("GET", "http://127.0.0.1:" + std::to_string(port) + "/", {}, {});
  // 0x80072EFD is 12029, ERROR_WINHTTP_CANNOT_CONNECT; it shows up while sending, not while
  // waiting for the answer.
  ASSERT_FALSE(antwort);
  // Wine has no message text for WinHTTP's codes, Windows has: the code ends the text either way.
  EXPECT_TRUE(std::regex_match(antwort.error(), std::regex("Senden: (.+ \\()?0x80072EFD\\)?"))) << antwort.error();
}

TEST(WinHttp, FehlerVorDemNetz) {
  ASSERT_TRUE(transport());
  // Both calls must fail before a connection is tried: port 1 would otherwise yield an error
  // beginning with "Senden".
  EXPECT_EQ(transport()->senden("GET", "ftp://127.0.0.1/x", {}, {}).error(), "Adresse ohne http(s): ftp://127.0.0.1/x");
  // Passed on, the line break would start a second header, X: 1. The message names the header but
  // not its value.
  EXPECT_EQ(transport()->senden("GET", "http://127.0.0.1:1/", {{"Authorization", "t\r\nX: 1"}}, {}).error(),
            "Kopfzeile ungültig: Authorization");
}

}  // namespace
}  // namespace win::winhttp
