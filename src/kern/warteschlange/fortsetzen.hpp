#pragma once
// The queue's side of continuing a recording: asking the service to reopen it, and reporting the
// old state again when a reopened recording does not record after all.

#include <expected>
#include <string_view>

#include "kern/ablage/ablage.hpp"
#include "kern/schnittstelle/fortsetzung.hpp"
#include "kern/warteschlange/warteschlange.hpp"

namespace kern::warteschlange {

struct NichtFortgesetzt {
  schnittstelle::Fehler fehler;
  // A 404 that the service itself confirmed: the recording was deleted in the web app and may be
  // removed from the PC. An unconfirmed 404 is an error like any other.
  bool geloescht = false;
};

// The continuation thread's request: `schnittstelle::fortsetzen`, and on a 404 the check of
// `geloescht_bestaetigt`. Blocks for the exchanges.
std::expected<schnittstelle::Fortsetzung, NichtFortgesetzt> wieder_oeffnen(const schnittstelle::Schnittstelle& zugang,
                                                                           std::string_view server_id);

// The service reopened the recording, but it does not record: the record takes the service's
// chunk counts (of its own tracks, see `schnittstelle::eigene_spuren`) and duration, finished and
// not yet reported, so the queue's next pass (woken here) reports the old state again and the
// service returns to its previous result.
void alten_stand_melden(ablage::Ablage& ablage, Warteschlange& schlange, std::string_view aufnahme_id,
                        const schnittstelle::Fortsetzung& antwort);

}  // namespace kern::warteschlange
