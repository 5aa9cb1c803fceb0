#include "kern/warteschlange/status.hpp"

#include <algorithm>
#include <span>

#include "kern/schnittstelle/pfade.hpp"
#include "kern/utf8.hpp"

namespace kern::warteschlange {

void status_abfragen(ablage::Ablage& ablage, const Warteschlange& schlange) {
  const std::vector<ablage::Aufnahme> alle = ablage.alle();
  for (const ablage::Aufnahme& a : std::span(alle).first(std::min(alle.size(), STATUS_NEUESTE))) {
    if (!a.fertig_gemeldet || !a.server_id) continue;
    if (a.server_status == STATUS_FERTIG || a.server_status == STATUS_FEHLGESCHLAGEN) continue;
    const auto zugang = schlange.zugang(a.konto);
    if (!zugang) continue;

    const auto antwort =
        zugang->anfrage("GET", schnittstelle::pfad::aufnahme(*a.server_id), {}, {}, schnittstelle::Token::mit);
    if (!antwort || antwort->status != 200) continue;
    const auto text = json::text(json::lies(utf8::als_text(antwort->koerper)), "status");
    if (!text) continue;
    std::string status(utf8::anfang(*text, STATUS_ZEICHEN));

    // A continuation may have reopened the recording while the request ran: its old status must
    // not mark the recording processed while it records again.
    ablage.aendern(a.id, [&](ablage::Aufnahme& x) {
      if (!x.fertig_gemeldet || x.server_id != a.server_id || x.server_status == status) return false;
      x.server_status = std::move(status);
      return true;
    });
  }
}

}  // namespace kern::warteschlange
