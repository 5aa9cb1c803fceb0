// Finishing a recording at the service: its notes, the finish report with the resending of what
// the service misses, and recordings deleted in the web app.

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "kern/ablage/kennung.hpp"
#include "kern/protokoll.hpp"
#include "kern/schnittstelle/pfade.hpp"
#include "kern/texte.hpp"
#include "kern/utf8.hpp"
#include "kern/warteschlange/warteschlange.hpp"

namespace kern::warteschlange {
namespace {

using schnittstelle::Fehler;
using Fehlend = std::map<std::string, std::vector<std::uint32_t>>;

// Builds the body of the finish report and, through `chunks`, hands the caller the same counts for
// its log line. The map has to arrive empty, because whatever it holds is sent too. With the
// tracks mic and system and stored counts of {mic: 4}, the report says mic 4 and system 0.
json::Wert bericht(const ablage::Aufnahme& a, std::map<std::string, std::uint32_t>& chunks) {
  for (const std::string& spur : a.spuren) {
    const auto it = a.stuecke.find(spur);
    chunks[spur] = it == a.stuecke.end() ? 0 : it->second;
  }
  json::Wert b = {{"durationMs", a.dauer_ms.value_or(0)}, {"chunks", chunks}};
  // The key is left out when there are no gaps. Of a longer list only the first MAX_LUECKEN go
  // out, which bounds the size of the report.
  if (!a.luecken.empty()) {
    json::Wert luecken = json::Wert::array();
    for (std::size_t i = 0; i < a.luecken.size() && i < MAX_LUECKEN; ++i) {
      const ablage::Luecke& l = a.luecken[i];
      luecken.push_back({{"spur", l.spur},
                         {"beiMs", l.bei_ms},
                         {"dauerMs", l.dauer_ms},
                         {"grund", std::string(utf8::anfang(l.grund, MAX_GRUND_ZEICHEN))}});
    }
    b["luecken"] = std::move(luecken);
  }
  return b;
}

// Elements that are not non-negative integers are dropped; of a number only its low 32 bits count.
Fehlend fehlend_lesen(const json::Wert& objekt) {
  Fehlend liste;
  for (const auto& [spur, werte] : objekt.items()) {
    // The entry is made before the type check, so a track whose value is not an array stays in the
    // result with an empty list: it shows up in the log but asks for no chunk.
    auto& nummern = liste[spur];
    if (!werte.is_array()) continue;
    for (const json::Wert& w : werte) {
      if (w.is_number_unsigned()) {
        // 4294967299, which is 2^32 + 3, becomes chunk 3 here.
        nummern.push_back(static_cast<std::uint32_t>(w.get<std::uint64_t>()));
      } else if (w.is_number_integer() && w.get<std::int64_t>() >= 0) {
        nummern.push_back(static_cast<std::uint32_t>(w.get<std::int64_t>()));
      }
    }
  }
  return liste;
}

std::string als_text(const std::map<std::string, std::uint32_t>& m) {
  std::string s;
  for (const auto& [k, v] : m) s += fmt::format("{}{}: {}", s.empty() ? "" : ", ", zitat(k), v);
  return "{" + s + "}";
}

// The debug form {"mic": [3, 4]} for the log, of the first chunks and tracks only.
std::string als_text(const Fehlend& m) {
  // The limit on chunk numbers is shared by all tracks. With a limit of 3, mic [1, 2] and system
  // [5, 6] give mic [1, 2], system [5] and one further chunk that is only counted.
  std::string s;
  std::size_t spuren = 0, gezeigt = 0, weitere = 0;
  for (const auto& [spur, nummern] : m) {
    // Tracks are limited as well, since a track with an empty list uses up none of the numbers.
    // Past this test `gezeigt` is below the limit, so the subtraction that follows cannot wrap
    // around.
    if (spuren == MAX_STUECKE_IM_TEXT || gezeigt == MAX_STUECKE_IM_TEXT) {
      weitere += nummern.size();
      continue;
    }
    const std::size_t n = std::min(nummern.size(), MAX_STUECKE_IM_TEXT - gezeigt);
    s += fmt::format("{}{}: [{}]", s.empty() ? "" : ", ", zitat(utf8::gekappt(spur, MAX_SPURNAME_ZEICHEN)),
                     fmt::join(nummern.begin(), nummern.begin() + static_cast<std::ptrdiff_t>(n), ", "));
    ++spuren;
    gezeigt += n;
    weitere += nummern.size() - n;
  }
  s = "{" + s + "}";
  // Log lines are German whatever the interface language.
  if (weitere > 0) s += " " + texte::fuellen(texte::V::paar(texte::V::UndWeitere).first, weitere);
  return s;
}

}  // namespace

// Sends the whole list as soon as it is longer than the number already sent: with 3 notes of which
// 2 were sent, all 3 go out again. An error means the request itself failed, and the caller then
// does not report the recording finished.
std::expected<void, Fehler> Warteschlange::notizen_schritt(const ablage::Aufnahme& aufnahme,
                                                           std::string_view server_id,
                                                           const schnittstelle::Schnittstelle& zugang) {
  // Taken from the passed record and stored after the reply, so a note added to the store while
  // the request runs still counts as unsent.
  const std::uint64_t n = aufnahme.notizen.size();
  if (aufnahme.notizen_gesendet >= n) return {};
  const auto angenommen = zugang.notizen_senden(server_id, aufnahme.notizen);
  if (!angenommen) return std::unexpected(angenommen.error());
  if (*angenommen) fortschritt_.store(true);
  // Refused notes are not offered again: the service would refuse them again.
  ablage_->aendern(aufnahme.id, [&](ablage::Aufnahme& a) { a.notizen_gesendet = n; });
  protokoll::schreibe(fmt::format("Notizen {}: {} {}", aufnahme.id, n, *angenommen ? "beim Server" : "übergangen"));
  return {};
}

// Reports the recording finished and, while the service answers with a list of missing chunks,
// sends these and reports again. True means accepted. False means that the record is gone, was
// halted here, or has used up its attempts for this pass; none of these is a failure that should
// stop other recordings.
std::expected<bool, Fehler> Warteschlange::fertig_melden(std::string_view aufnahme_id,
                                                         const schnittstelle::Schnittstelle& zugang) {
  for (unsigned versuch = 0;;) {
    // Read anew each round, because `server_id` and `sende_stueck` write to the store and not to
    // this copy.
    const auto a = ablage_->hole(aufnahme_id);
    if (!a) return false;
    const auto sid = server_id(*a, zugang);
    if (!sid) return std::unexpected(sid.error());

    std::map<std::string, std::uint32_t> chunks;
    const auto antwort =
        zugang.json_anfrage("POST", schnittstelle::pfad::fertig(*sid), bericht(*a, chunks), schnittstelle::Token::mit);
    if (!antwort) return std::unexpected(antwort.error());

    // Both codes count as accepted and are shown as 202 in the status and the log.
    if (antwort->status == 200 || antwort->status == 202) {
      fortschritt_.store(true);
      {
        std::lock_guard lock(stand_sperre_);
        stand_.fertig_codes[a->id] = 202;
      }
      // From here on the queue skips the recording, and the status polling begins to ask about it.
      // "queued" stands until a poll brings another status.
      ablage_->aendern(aufnahme_id, [](ablage::Aufnahme& x) {
        x.fertig_gemeldet = true;
        x.server_status = "queued";
      });
      protokoll::schreibe(fmt::format("Aufnahme {} fertig gemeldet: 202, {}", a->id, als_text(chunks)));
      return true;
    }

    // Only a 400 with an object under "fehlend" is a request for chunks. Any other refusal, a 400
    // without that object included, goes back to the caller as an HTTP error.
    const json::Wert koerper = json::lies(std::string(antwort->koerper.begin(), antwort->koerper.end()));
    const json::Wert* roh = json::feld(koerper, "fehlend");
    if (antwort->status != 400 || !roh || !roh->is_object())
      return std::unexpected(Fehler::http(antwort->status, schnittstelle::meldung(antwort->koerper)));

    ++versuch;
    {
      std::lock_guard lock(stand_sperre_);
      stand_.fertig_codes[a->id] = 400;
    }
    const Fehlend fehlend = fehlend_lesen(*roh);
    // Only files the queue may upload at all; a track name from the reply never reaches a path
    // unless the record lists it and it is safe.
    std::set<ablage::StueckId> vorhanden;
    // Unlike `hochzuladen`, this set still holds confirmed chunks whose file is left on the disk:
    // if the service asks for one, it is sent again.
    for (ablage::StueckId& k : ablage_->ausstehend(a->id)) vorhanden.insert(std::move(k));
    const auto erlaubt = [&](const ablage::StueckId& k) {
      return vorhanden.contains(k) && std::find(a->spuren.begin(), a->spuren.end(), k.spur) != a->spuren.end() &&
             ablage::id_nutzbar(k.spur);
    };
    // If the reply is {"mic": [3, 4]} and only chunk 3 is still outstanding here, 3 lands in
    // `nachsenden` and 4 in `weg`.
    std::vector<ablage::StueckId> nachsenden, weg;
    for (const auto& [spur, nummern] : fehlend) {
      for (const std::uint32_t nr : nummern) {
        ablage::StueckId k{nr, spur};
        (erlaubt(k) ? nachsenden : weg).push_back(std::move(k));
      }
    }
    protokoll::schreibe(fmt::format("Aufnahme {}: Server vermisst {}, nachsenden {}, lokal nicht mehr vorhanden {}",
                                    a->id, als_text(fehlend), nachsenden.size(), weg.size()));

    // A single chunk that cannot be supplied halts the recording before anything is resent, since
    // the report would stay incomplete. The halt keeps later passes from running into the same
    // refusal.
    if (!weg.empty()) {
      std::string liste;
      for (std::size_t i = 0; i < weg.size() && i < MAX_STUECKE_IM_TEXT; ++i)
        liste += (i ? ", " : "") + weg[i].text();
      if (weg.size() > MAX_STUECKE_IM_TEXT)
        liste += " " + texte::fuellen(texte::V::UndWeitere, weg.size() - MAX_STUECKE_IM_TEXT);
      ablage_->aendern(aufnahme_id, [&](ablage::Aufnahme& x) {
        x.angehalten = true;
        x.fehler = als_fehler(texte::fuellen(texte::V::ServerVermisst, liste));
      });
      return false;
    }
    for (const auto& k : nachsenden) {
      if (auto r = sende_stueck(a->id, *sid, k, zugang); !r) return std::unexpected(r.error());
    }
    // Tested after the resending, so the chunks named in the last refusal still go out. The report
    // itself then waits for the next pass.
    if (versuch >= FERTIG_VERSUCHE) return false;
  }
}

// Removes a finished recording at once and only marks one that is still being recorded. `laufen`
// calls this again for marked records in each pass that has a token, so the removal follows in the
// first such pass after `lokal_fertig` is set. Until then repeated calls change nothing and write
// no log line.
void im_portal_geloescht(ablage::Ablage& ablage, std::string_view aufnahme_id) {
  const auto a = ablage.hole(aufnahme_id);
  if (!a) return;
  const std::string sid = a->server_id.value_or("?");
  if (a->lokal_fertig) {
    ablage.entfernen(aufnahme_id);
    protokoll::schreibe(fmt::format("Aufnahme {} ({}) im Portal gelöscht, vom Gerät entfernt", a->id, sid));
    return;
  }
  if (a->geloescht) return;
  // Still recording: the session keeps writing into the folder, so it goes once the recording ends.
  ablage.aendern(aufnahme_id, [](ablage::Aufnahme& x) {
    // The mark takes the place of a halt: the queue skips a record for `geloescht` alone.
    x.angehalten = false;
    x.geloescht = true;
    x.fehler = std::string(texte::t(texte::T::ImPortalGeloeschtWirdEntfernt));
  });
  protokoll::schreibe(
      fmt::format("Aufnahme {} ({}) im Portal gelöscht, wird nach dem Ende vom Gerät entfernt", a->id, sid));
}

}  // namespace kern::warteschlange
