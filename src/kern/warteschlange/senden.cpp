// Creating a recording at the service and uploading one chunk file.

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <system_error>

#include "kern/ablage/datei.hpp"
#include "kern/ablage/kennung.hpp"
#include "kern/protokoll.hpp"
#include "kern/schnittstelle/pfade.hpp"
#include "kern/sha256.hpp"
#include "kern/texte.hpp"
#include "kern/utf8.hpp"
#include "kern/warteschlange/warteschlange.hpp"

namespace kern::warteschlange {
namespace {

using schnittstelle::Fehler;
using schnittstelle::Token;

std::string text_aus(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Why a chunk file that did not read cannot be read, in the file system's words.
std::string lesefehler(const std::filesystem::path& pfad) {
  std::error_code fehler;
  const auto status = std::filesystem::status(pfad, fehler);
  if (fehler) return fehler.message();
  if (!std::filesystem::exists(status)) return std::make_error_code(std::errc::no_such_file_or_directory).message();
  // Tested before opening, because on some systems a directory can be opened like a file and would
  // then give no reason.
  if (std::filesystem::is_directory(status)) return std::make_error_code(std::errc::is_a_directory).message();
  // Opening is what fails for a file held by another program or without access; the stream
  // leaves the system's reason in errno.
  errno = 0;
  const std::ifstream datei(pfad, std::ios::binary);
  // errno was cleared before the attempt, as a successful call does not reset it. Zero here means
  // that the stream left no reason, and the fixed text has to do.
  if (!datei && errno != 0) return std::generic_category().message(errno);
  return "Datei nicht lesbar";
}

// The plain chunk, or the reason it cannot be had.
std::expected<std::vector<std::uint8_t>, std::string> lesen(const ablage::Ablage& ablage, std::string_view id,
                                                            const ablage::StueckId& k) {
  const auto pfad = ablage.stueck_pfad(id, k);
  if (!pfad || !ablage::id_nutzbar(k.spur)) return std::unexpected("Dateiname unbrauchbar");
  const auto geheim = ablage::ganz_lesen(*pfad);
  if (!geheim) return std::unexpected(lesefehler(*pfad));
  return ablage.tresor().entschluesseln(utf8::bytes(*geheim), ablage::tresor_kontext(id, k));
}

}  // namespace

// Returns the id the service gave this recording and creates the recording there on first use. The
// new id goes into the store, not into the passed record, so a caller that continues with its old
// copy would create the recording a second time.
std::expected<std::string, Fehler> Warteschlange::server_id(const ablage::Aufnahme& aufnahme,
                                                             const schnittstelle::Schnittstelle& zugang) {
  if (aufnahme.server_id) return *aufnahme.server_id;

  json::Wert anlage = {
      {"title", aufnahme.titel},           {"source", "windows"},        {"startedAt", aufnahme.beginn},
      {"participants", json::Wert::array()}, {"consentConfirmed", true}, {"tracks", aufnahme.spuren},
  };
  // Without an appointment the key is absent, not null.
  if (aufnahme.termin) anlage["calendarEventId"] = *aufnahme.termin;
  const auto antwort = zugang.json_anfrage("POST", schnittstelle::pfad::AUFNAHMEN, anlage, Token::mit);
  if (!antwort) return std::unexpected(antwort.error());

  const json::Wert koerper = json::lies(text_aus(antwort->koerper));
  const auto id = json::text(koerper, "id");
  // An empty id would turn every later path of this recording into another endpoint.
  if ((antwort->status != 200 && antwort->status != 201) || !id || id->empty())
    return std::unexpected(Fehler::http(antwort->status, schnittstelle::meldung(antwort->koerper)));

  fortschritt_.store(true);
  ablage_->aendern(aufnahme.id, [&](ablage::Aufnahme& a) { a.server_id = *id; });
  protokoll::schreibe(fmt::format("Aufnahme {} beim Server angelegt: {}", aufnahme.id, *id));
  return *id;
}

// Uploads one chunk. Success means that the chunk needs nothing more in this pass: it was
// confirmed, or it was set aside because repeating it would not help. An error makes the callers
// stop with this recording and leaves the file in place for a later pass.
std::expected<void, Fehler> Warteschlange::sende_stueck(std::string_view aufnahme_id, std::string_view server_id,
                                                        const ablage::StueckId& stueck,
                                                        const schnittstelle::Schnittstelle& zugang) {
  const std::string schluessel = stueck.text();
  // The recording id is part of the key, since chunks of different recordings can share the same
  // track and number.
  const std::string zaehler = fmt::format("{}/{}", aufnahme_id, schluessel);
  // Records the error without halting the recording, so its other chunks are still uploaded.
  const auto beiseitelegen = [&](std::string fehler) {
    ablage_->beiseite(aufnahme_id, stueck);
    ablage_->aendern(aufnahme_id, [&](ablage::Aufnahme& a) { a.fehler = als_fehler(std::move(fehler)); });
  };
  // Ends the count of damaged arrivals. Every reply other than a 400 calls it, so the count covers
  // 400s in a row; a request that got no reply leaves it as it is.
  const auto vergessen = [&] {
    std::lock_guard lock(verfaelscht_sperre_);
    verfaelscht_.erase(zaehler);
  };

  const auto klar = lesen(*ablage_, aufnahme_id, stueck);
  if (!klar) {
    protokoll::schreibe(fmt::format("Stück {} unlesbar, beiseitegelegt: {}", schluessel, klar.error()));
    beiseitelegen(texte::fuellen(texte::vorlage(texte::V::StueckUnlesbar), schluessel));
    return {};
  }

  // Taken over the decrypted bytes, which are also the body of the request, so the service can
  // compare the two.
  const std::string summe = sha256::sha256_hex(*klar);
  const auto antwort =
      zugang.anfrage("PUT", schnittstelle::pfad::stueck(server_id, stueck.spur, stueck.nr),
                     {{"Content-Type", "audio/mp4"}, {"X-Sha256", summe}}, *klar, Token::mit);
  if (!antwort) return std::unexpected(antwort.error());

  const std::string meldung = schnittstelle::meldung(antwort->koerper);
  switch (antwort->status) {
    case 200: {
      fortschritt_.store(true);
      vergessen();
      if (const auto pfad = ablage_->stueck_pfad(aufnahme_id, stueck)) {
        std::error_code egal;  // a file left behind is deleted again by the next pass, not resent
        std::filesystem::remove(*pfad, egal);
      }
      ablage_->aendern(aufnahme_id, [&](ablage::Aufnahme& a) {
        // A chunk that the service reported missing can be confirmed a second time; its key is
        // still listed once.
        if (std::find(a.bestaetigt.begin(), a.bestaetigt.end(), schluessel) == a.bestaetigt.end())
          a.bestaetigt.push_back(schluessel);
      });
      protokoll::schreibe(fmt::format("Stück {} bestätigt ({} Byte, {})", schluessel, klar->size(), summe.substr(0, 12)));
      return {};
    }
    // A conflict counts as dealt with, so that the remaining chunks go on.
    case 409:
      vergessen();
      beiseitelegen(texte::fuellen(texte::vorlage(texte::V::StueckPasstNicht), schluessel));
      protokoll::schreibe(fmt::format("Stück {}: Konflikt 409, beiseitegelegt: {}", schluessel, meldung));
      return {};
    case 400: {
      const Zeitpunkt jetzt = uhr_();
      unsigned mal = 0;
      bool aufgeben = false;
      {
        std::lock_guard lock(verfaelscht_sperre_);
        // The first 400 creates the entry with a count of zero, which is what sets the start time
        // on the next line.
        Verfaelscht& v = verfaelscht_[zaehler];
        if (v.mal == 0) v.seit = jetzt;
        mal = ++v.mal;
        // Both limits must be reached, so a burst of quick retries does not give up a chunk. With
        // limits of 5 times and 10 minutes, a fifth failure after 2 minutes is tried again, while
        // one after 10 minutes sets the chunk aside.
        aufgeben = mal >= VERFAELSCHT_HOECHSTENS && jetzt - v.seit >= VERFAELSCHT_SPANNE;
        if (aufgeben) verfaelscht_.erase(zaehler);
      }
      // Handed back as a network failure and not as HTTP 400, because the bytes are taken to have
      // been damaged on the way.
      if (!aufgeben)
        return std::unexpected(Fehler::netz(fmt::format("Stück {} kam verfälscht an: {}", schluessel, meldung)));
      // The same bytes fail the same way each time: held back, they would block every upload.
      beiseitelegen(texte::fuellen(texte::vorlage(texte::V::StueckImmerVerfaelscht), schluessel));
      protokoll::schreibe(
          fmt::format("Stück {}: {}-mal verfälscht angekommen, beiseitegelegt: {}", schluessel, mal, meldung));
      return {};
    }
    default:
      vergessen();
      return std::unexpected(Fehler::http(antwort->status, meldung));
  }
}

}  // namespace kern::warteschlange
