/*
 * Asks the service to reopen a recording and, when it does not record after all, puts the
 * service's state back into the local record. The request side tells a confirmed deletion from
 * every other failure. The restoring side changes the record first and wakes the queue afterwards,
 * so the pass it triggers finds a report that is due.
 */
#include "kern/warteschlange/fortsetzen.hpp"

#include <fmt/format.h>

#include <map>
#include <string>
#include <variant>

#include "kern/protokoll.hpp"

namespace kern::warteschlange {

std::expected<schnittstelle::Fortsetzung, NichtFortgesetzt> wieder_oeffnen(const schnittstelle::Schnittstelle& zugang,
                                                                           std::string_view server_id) {
  auto antwort = schnittstelle::fortsetzen(zugang, server_id);
  if (antwort) return std::move(*antwort);
  NichtFortgesetzt nicht{std::move(antwort.error())};
  const auto* http = std::get_if<schnittstelle::Fehler::Http>(&nicht.fehler.art);
  if (http && http->status == 404) {
    // Only a confirmed deletion sets the flag. When the check itself fails, the flag stays false
    // and the caller still gets the original 404, not the error of the check.
    const auto bestaetigt = geloescht_bestaetigt(std::string(server_id), zugang);
    nicht.geloescht = bestaetigt && *bestaetigt;
  }
  return std::unexpected(std::move(nicht));
}

void alten_stand_melden(ablage::Ablage& ablage, Warteschlange& schlange, std::string_view aufnahme_id,
                        const schnittstelle::Fortsetzung& antwort) {
  const auto vorher = ablage.hole(aufnahme_id);
  // A record's tracks are fixed when it is created.
  const auto stuecke = vorher ? schnittstelle::eigene_spuren(antwort, vorher->spuren, aufnahme_id)
                              : std::map<std::string, std::uint32_t>{};
  ablage.aendern(aufnahme_id, [&](ablage::Aufnahme& a) {
    a.stuecke = stuecke;
    a.stueck_offset = stuecke;
    a.dauer_offset_ms = antwort.dauer_ms;
    a.dauer_ms = antwort.dauer_ms;
    // The service has the gaps already.
    a.luecken.clear();
    a.lokal_fertig = true;
    a.fertig_gemeldet = false;
    a.angehalten = false;
    a.server_status = schnittstelle::STATUS_HOCHLADEN;
  });
  protokoll::schreibe(fmt::format("Fortsetzung von {} verworfen, alter Stand wird wieder gemeldet", aufnahme_id));
  schlange.wecken();
}

}  // namespace kern::warteschlange
