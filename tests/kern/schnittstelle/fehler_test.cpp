/*
 * Checks the message text of each kind of error and whether it counts as signed out, temporary or
 * permanent. Both follow from the kind and, for server replies, from the status code.
 */
#include "kern/schnittstelle/fehler.hpp"

#include <gtest/gtest.h>

namespace kern::schnittstelle {
namespace {

// 403, 408 and 429 are the temporary ones among the 4xx rows, and codes from 500 up to the 16-bit
// maximum are temporary too. A 200 in an error means an unusable reply, which is permanent. An
// empty message still leaves the colon and space.
TEST(Fehler, AnzeigeUndEinstufung) {
  struct Fall {
    Fehler fehler;
    const char* text;
    Einstufung einstufung;
  } faelle[] = {
      {Fehler::nicht_angemeldet(), "nicht angemeldet", Einstufung::NichtAngemeldet},
      {Fehler::netz("Senden: 0x80072EFD"), "Netz: Senden: 0x80072EFD", Einstufung::Voruebergehend},
      {Fehler::http(404, "not found"), "Server 404: not found", Einstufung::Dauerhaft},
      {Fehler::http(400, ""), "Server 400: ", Einstufung::Dauerhaft},
      {Fehler::http(401, "x"), "Server 401: x", Einstufung::Dauerhaft},  // only a token's 401 means signed out
      {Fehler::http(409, "x"), "Server 409: x", Einstufung::Dauerhaft},
      {Fehler::http(499, "x"), "Server 499: x", Einstufung::Dauerhaft},
      {Fehler::http(200, "Antwort ohne Gerätecode"), "Server 200: Antwort ohne Gerätecode", Einstufung::Dauerhaft},
      {Fehler::http(403, "x"), "Server 403: x", Einstufung::Voruebergehend},
      {Fehler::http(408, "x"), "Server 408: x", Einstufung::Voruebergehend},
      {Fehler::http(429, "x"), "Server 429: x", Einstufung::Voruebergehend},
      {Fehler::http(500, "x"), "Server 500: x", Einstufung::Voruebergehend},
      {Fehler::http(503, "x"), "Server 503: x", Einstufung::Voruebergehend},
      {Fehler::http(65535, "x"), "Server 65535: x", Einstufung::Voruebergehend},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(f.fehler.text(), f.text);
    EXPECT_EQ(einstufen(f.fehler), f.einstufung) << f.text;
  }
}

}  // namespace
}  // namespace kern::schnittstelle
