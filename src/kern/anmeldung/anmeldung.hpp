#pragma once
// Device sign-in (OAuth 2.0 device authorization grant): request a code, let the user confirm it
// in the browser, poll for the token, then ask who signed in. Runs on a thread of its own and
// reports through a callback; the shell posts the results on to its UI thread.
//
// Tokens and device codes never reach a log line or an error text: the service's message is quoted
// only from a JSON reply that has a message member and names none of the grant's secrets; no
// other body is quoted at all. The user code may appear.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "kern/schnittstelle/geraetecode.hpp"
#include "kern/schnittstelle/schnittstelle.hpp"

namespace kern::anmeldung {

using schnittstelle::Geraetecode;

inline constexpr std::string_view CLIENT_ID = "tandorel-windows";
inline constexpr std::string_view SCOPE = "openid";
inline constexpr std::string_view GRANT_TYPE = "urn:ietf:params:oauth:grant-type:device_code";
// Added to the poll interval for every "slow_down".
inline constexpr std::uint64_t LANGSAMER_S = 5;
// How soon a set cancel flag is seen while waiting.
inline constexpr std::chrono::milliseconds SCHRITT{100};

// A sign-in's cancel flag, and its identity: every result carries it, so the shell can tell the
// results of the sign-in it holds from those of one it has cancelled since.
using Abbruch = std::shared_ptr<std::atomic<bool>>;
inline Abbruch neuer_abbruch() { return std::make_shared<std::atomic<bool>>(false); }

// The grant was confirmed. `server` is the client's address (trailing "/" removed); `ich` is absent
// when the current-user call failed.
struct Angemeldet {
  std::string server;
  std::string token;
  std::optional<schnittstelle::Ich> ich;
  bool operator==(const Angemeldet&) const = default;
};

// The sign-in ended without success; the text is for the user, in the interface language where it
// comes from the text table.
struct Fehlgeschlagen {
  std::string text;
  bool operator==(const Fehlgeschlagen&) const = default;
};

struct Ergebnis {
  Abbruch anmeldung;
  std::variant<Geraetecode, Angemeldet, Fehlgeschlagen> art;
};

// A code first, then exactly one of Angemeldet or Fehlgeschlagen; after a cancel nothing more.
// A failed code request reports only Fehlgeschlagen. Called on the sign-in's thread.
using Melden = std::function<void(Ergebnis)>;

// The monotonic clock and the waiting of the poll loop, so tests need not sleep for real.
class Uhr {
 public:
  virtual ~Uhr() = default;
  virtual std::chrono::milliseconds jetzt() = 0;
  virtual void warten(std::chrono::milliseconds dauer) = 0;
};

// std::chrono::steady_clock and std::this_thread::sleep_for. Safe from any thread.
Uhr& echte_uhr();

// The whole sign-in on the calling thread, against `klient` (a client without token). Returns when
// the sign-in has ended: within 100 ms of `abbruch` being set while it waits, or after the request
// then in flight.
void anmelden(const schnittstelle::Schnittstelle& klient, const Abbruch& abbruch, const Melden& melden,
              Uhr& uhr = echte_uhr());

}  // namespace kern::anmeldung
