/*
 * Checks the texts of two selections, the microphones and the accounts. The labels follow the
 * process-wide `texte::SPRACHE`, so each test sets German first.
 */
#include "kern/oberflaeche/auswahl.hpp"

#include <gtest/gtest.h>

#include "kern/texte.hpp"

namespace kern::oberflaeche {
namespace {

TEST(Auswahl, MikrofoneMitNamenDenGeraetenUndHoechstensFuenfzig) {
  texte::SPRACHE = texte::Sprache::De;
  Mikrofonlage lage;
  lage.kommunikation = "Headset";
  // An empty name adds no suffix to the default entry, and a device without a name is shown by its
  // id.
  lage.standard = "";
  lage.geraete = {{"id-0", "Array"}, {"id-1", ""}};
  EXPECT_EQ(mikrofon_wahlen(lage), (std::vector<Wahl>{{"kommunikation", "Kommunikationsgerät (wie Teams): Headset"},
                                                      {"standard", "Standardgerät"},
                                                      {"id-0", "Array"},
                                                      {"id-1", "id-1"}}));
  lage.geraete.assign(60, {"x", "Gerät"});
  // Two fixed entries plus the first 50 of the 60 devices; equal ids are not merged.
  EXPECT_EQ(mikrofon_wahlen(lage).size(), 52u);
}

TEST(Auswahl, KontoTextMitAbgelaufenerAnmeldung) {
  texte::SPRACHE = texte::Sprache::De;
  konten::Konto k{.id = "srv_1", .server = "https://srv", .nutzer_id = "1", .name = "Ada", .firma = "Firma"};
  warteschlange::Stand stand;
  EXPECT_EQ(konto_text(k, stand), "Ada, Firma");
  stand.abgewiesen.insert(warteschlange::Konto("srv_1"));
  EXPECT_EQ(konto_text(k, stand), "Ada, Firma (Anmeldung abgelaufen)");
}

}  // namespace
}  // namespace kern::oberflaeche
