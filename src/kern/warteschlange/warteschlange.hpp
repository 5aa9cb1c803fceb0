#pragma once
// The upload queue: one worker thread that moves every recording of the store to the service in
// passes (create it there, upload its chunks, send its notes, report it finished) and reconciles
// what the service reports missing or deleted.
//
// One object per process, shared by the UI thread, the worker and the status polling. Locks: the
// pass lock is held for a whole pass; inside it the client map's mutex, the status mutex and the
// store's lock are each taken briefly, never two at a time, and never across a network call. The
// wake-up mutex is never held during a pass.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "kern/ablage/ablage.hpp"
#include "kern/schnittstelle/schnittstelle.hpp"

namespace kern::warteschlange {

using Dauer = std::chrono::milliseconds;
using Zeitpunkt = std::chrono::steady_clock::time_point;
// The monotonic clock the queue reads its time spans from; tests pass one they move themselves.
using Uhr = std::function<Zeitpunkt()>;
// An account id; none for recordings without an account.
using Konto = std::optional<std::string>;
using Zugaenge = std::map<Konto, schnittstelle::Schnittstelle>;

// Exponents above this cannot make the delay longer than any sensible maximum.
inline constexpr unsigned MAX_EXPONENT = 20;
// A chunk the service calls damaged this often in a row, the first of those replies at least this
// long ago, is damaged on this PC, not on the way. A burst of such replies is a bad connection.
inline constexpr unsigned VERFAELSCHT_HOECHSTENS = 3;
inline constexpr std::chrono::minutes VERFAELSCHT_SPANNE{10};
// Reports of one `fertig_melden` call while the service misses chunks.
inline constexpr unsigned FERTIG_VERSUCHE = 3;
inline constexpr std::size_t MAX_LUECKEN = 1000;
inline constexpr std::size_t MAX_GRUND_ZEICHEN = 200;
// Texts built from a reply name this many chunks and tracks at most, and the tracks by their first
// characters: a reply may list millions.
inline constexpr std::size_t MAX_STUECKE_IM_TEXT = 20;
inline constexpr std::size_t MAX_SPURNAME_ZEICHEN = 100;
// A record's "fehler" is saved with every later change of the record.
inline constexpr std::size_t MAX_FEHLER_ZEICHEN = 1000;

struct Stand {
  // Chunk files still to upload, over all recordings not deleted in the web app.
  std::uint64_t ausstehend = 0;
  std::optional<std::string> letzter_fehler;
  // Back-off before the next pass; none when the last pass had no passing failure.
  std::optional<Dauer> naechster_versuch_in;
  bool angemeldet = false;
  // Accounts whose token the service refused in the last complete pass.
  std::set<Konto> abgewiesen;
  // Recordings neither reported nor stopped whose account has no client with a token.
  std::uint64_t ohne_anmeldung = 0;
  // Status of each recording's last finish report: 202 or 400.
  std::map<std::string, std::uint16_t> fertig_codes;
  // The last pass stopped at a transport failure: the service was not reached. Not in `text()`.
  bool unerreichbar = false;

  // "Stand { ausstehend: 0, letzter_fehler: None, … }", for the test run's log line.
  std::string text() const;
  bool operator==(const Stand&) const = default;
};

// The debug forms of log lines and the status text: a string in double quotes with quotes,
// backslashes and control characters escaped, so text from outside keeps a line one line;
// Some("id") or None; 1s, 250ms.
std::string zitat(std::string_view text);
std::string konto_text(const Konto& konto);
std::string dauer_text(Dauer dauer);

// The text as a record's "fehler": at most MAX_FEHLER_ZEICHEN characters, "…" last when cut.
std::string als_fehler(std::string text);

enum class Lauf : std::uint8_t {
  Ok,
  Voruebergehend,  // a passing failure: back off
  OhneToken,       // no usable token, or one was refused
};

class Warteschlange {
 public:
  // `fehlpause` and `fehlpause_max` bound the back-off, `takt` is the rhythm of quiet passes
  // (1 s, 60 s and 5 s in the program; tests pass milliseconds). The waits between passes always
  // follow the steady clock; `uhr` measures the spans of what the service replied.
  static std::shared_ptr<Warteschlange> neu(std::shared_ptr<ablage::Ablage> ablage, schnittstelle::Schnittstelle zugang,
                                            Dauer fehlpause, Dauer fehlpause_max, Dauer takt,
                                            Uhr uhr = std::chrono::steady_clock::now);

  // The worker thread "warteschlange". The caller detaches it: `anhalten` ends it.
  static std::expected<std::thread, std::string> starten(std::shared_ptr<Warteschlange> schlange);

  Warteschlange(const Warteschlange&) = delete;
  Warteschlange& operator=(const Warteschlange&) = delete;

  void setze_zugaenge(Zugaenge zugaenge);
  // A copy of the account's client, only when it has a token.
  std::optional<schnittstelle::Schnittstelle> zugang(const Konto& konto) const;
  Stand stand() const;
  // Cuts the current wait short and forgets the back-off. Any thread.
  void wecken();
  // The worker ends at its next check; nobody waits for it.
  void anhalten();

  // One pass over all recordings. Normally run by the worker; two never overlap.
  Lauf durchlauf();

  // Steps of one recording, on the worker's thread (public for tests).
  std::expected<std::string, schnittstelle::Fehler> server_id(const ablage::Aufnahme& aufnahme,
                                                              const schnittstelle::Schnittstelle& zugang);
  // Success also when the chunk was set aside.
  std::expected<void, schnittstelle::Fehler> sende_stueck(std::string_view aufnahme_id, std::string_view server_id,
                                                          const ablage::StueckId& stueck,
                                                          const schnittstelle::Schnittstelle& zugang);
  // True when the service accepted the report.
  std::expected<bool, schnittstelle::Fehler> fertig_melden(std::string_view aufnahme_id,
                                                           const schnittstelle::Schnittstelle& zugang);

  const std::shared_ptr<ablage::Ablage>& ablage() const { return ablage_; }

 private:
  Warteschlange(std::shared_ptr<ablage::Ablage> ablage, Dauer fehlpause, Dauer fehlpause_max, Dauer takt, Uhr uhr)
      : ablage_(std::move(ablage)),
        fehlpause_(fehlpause),
        fehlpause_max_(fehlpause_max),
        takt_(takt),
        uhr_(std::move(uhr)) {}

  void arbeiten();
  // The pass, and whether the service took anything in it: a chunk, a new recording, notes or a
  // finish report.
  std::pair<Lauf, bool> laufen();
  // The recordings of the work list; the error of the first one that fails, by kind.
  std::optional<schnittstelle::Fehler> bearbeiten(const ablage::Aufnahme& aufnahme,
                                                  const schnittstelle::Schnittstelle& zugang);
  std::expected<void, schnittstelle::Fehler> notizen_schritt(const ablage::Aufnahme& aufnahme,
                                                             std::string_view server_id,
                                                             const schnittstelle::Schnittstelle& zugang);
  void zaehlen();

  // Fixed after `neu`.
  const std::shared_ptr<ablage::Ablage> ablage_;
  const Dauer fehlpause_;
  const Dauer fehlpause_max_;
  const Dauer takt_;
  const Uhr uhr_;

  mutable std::mutex zugaenge_sperre_;
  Zugaenge zugaenge_;  // guarded by zugaenge_sperre_

  mutable std::mutex stand_sperre_;
  Stand stand_;  // guarded by stand_sperre_

  std::mutex weck_sperre_;
  bool geweckt_ = false;  // guarded by weck_sperre_, which is also the mutex of `wecker_`
  std::condition_variable wecker_;

  std::atomic<bool> ende_{false};
  // Set by the steps whenever the service took something; cleared as a pass begins.
  std::atomic<bool> fortschritt_{false};

  // Held for a whole pass.
  std::mutex lauf_sperre_;
  // 400 "damaged" replies in a row for one chunk, and when the first of them came.
  struct Verfaelscht {
    unsigned mal = 0;
    Zeitpunkt seit{};
  };
  std::mutex verfaelscht_sperre_;
  // Guarded by verfaelscht_sperre_; keyed by "<recording>/<chunk key>".
  std::map<std::string, Verfaelscht> verfaelscht_;
};

// Pending chunks the queue may upload: of tracks listed in "spuren" whose names are safe in a
// path, and not confirmed yet (a confirmed one whose delete failed is only deleted again).
std::vector<ablage::StueckId> hochzuladen(const ablage::Ablage& ablage, const ablage::Aufnahme& aufnahme);

// The recording was deleted in the web app: gone from the PC once it has ended, else marked and
// removed by the first pass after its end. Also called by the shell.
void im_portal_geloescht(ablage::Ablage& ablage, std::string_view aufnahme_id);

// Whether the service itself says the recording is gone: the account works and the recording's
// own address answers 404 as well. False when the service answers for it otherwise; an error when
// it could not be asked (refused token, passing failure, a current-user call that fails). Asked
// before any 404 deletes a recording (a proxy or a wrong base path answers 404 too).
std::expected<bool, schnittstelle::Fehler> geloescht_bestaetigt(const std::string& server_id,
                                                                const schnittstelle::Schnittstelle& zugang);

}  // namespace kern::warteschlange
