/*
 * Signs a device in by polling: it fetches a device code, hands it to the caller, then asks for
 * the token repeatedly until a grant, a refusal, a lasting error, a cancel or the code's expiry
 * ends the loop. Results go out through the melden callback, together with the abbruch flag that
 * also carries the cancel. Time and waiting go through Uhr, so the loop follows whichever clock is
 * passed in. Once a token is granted, a second client built with it asks who signed in.
 */
#include "kern/anmeldung/anmeldung.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <thread>

#include "kern/protokoll.hpp"
#include "kern/schnittstelle/pfade.hpp"
#include "kern/texte.hpp"
#include "kern/zahl.hpp"

namespace kern::anmeldung {
namespace {

using schnittstelle::Fehler;
using schnittstelle::Schnittstelle;
using schnittstelle::Token;

// A grant reply whose body names one of these may carry that secret: its error text quotes nothing
// of it and reads OHNE_MELDUNG instead. So does one without a message member (plain text, say),
// which may be a secret in any form.
constexpr std::string_view GEHEIME_SCHLUESSEL[] = {"access_token", "refresh_token", "id_token", "device_code"};
constexpr std::string_view OHNE_MELDUNG = "Antwort ohne lesbare Meldung";
// Only logged, never shown: the user cancelled.
constexpr std::string_view ABGEBROCHEN = "abgebrochen";

// Uses the steady clock, so changing the system time neither shortens nor stretches a wait. Its
// values mean something only relative to each other.
class EchteUhr final : public Uhr {
 public:
  std::chrono::milliseconds jetzt() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  }
  void warten(std::chrono::milliseconds dauer) override { std::this_thread::sleep_for(dauer); }
};

std::string_view als_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

Fehler server_fehler(const schnittstelle::Antwort& antwort) {
  // Searches the raw bytes and not parsed JSON, so a key is found at any depth and even in a body
  // that does not parse.
  const std::string_view koerper = als_text(antwort.koerper);
  const bool geheim = std::ranges::any_of(
      GEHEIME_SCHLUESSEL, [&](std::string_view schluessel) { return koerper.find(schluessel) != std::string_view::npos; });
  auto text = geheim ? std::nullopt : schnittstelle::meldung_feld(antwort.koerper);
  return Fehler::http(antwort.status, text ? std::move(*text) : std::string(OHNE_MELDUNG));
}

std::expected<Geraetecode, Fehler> code_anfordern(const Schnittstelle& klient) {
  const json::Wert anfrage{{"client_id", CLIENT_ID}, {"scope", SCOPE}};
  auto antwort = klient.json_anfrage("POST", schnittstelle::pfad::GERAETECODE, anfrage, Token::ohne);
  if (!antwort) return std::unexpected(std::move(antwort.error()));
  if (antwort->status != 200) return std::unexpected(server_fehler(*antwort));
  auto code = Geraetecode::aus_antwort(json::lies(als_text(antwort->koerper)), klient.basis());
  // This text is fixed, so nothing from a reply that may hold a device code is quoted.
  if (!code) return std::unexpected(Fehler::http(200, "Antwort ohne Gerätecode"));
  return std::move(*code);
}

// The replies the polling loop knows how to handle. Transport failures and unknown replies travel
// as Fehler instead; token is filled for Erteilt alone.
struct Tokenstand {
  enum Art : std::uint8_t { Erteilt, Wartend, Langsamer, Abgelaufen, Abgelehnt } art;
  std::string token;
};

std::expected<Tokenstand, Fehler> token_abfragen(const Schnittstelle& klient, const std::string& device_code) {
  const json::Wert anfrage{{"client_id", CLIENT_ID}, {"device_code", device_code}, {"grant_type", GRANT_TYPE}};
  auto antwort = klient.json_anfrage("POST", schnittstelle::pfad::GERAETETOKEN, anfrage, Token::ohne);
  if (!antwort) return std::unexpected(std::move(antwort.error()));
  const json::Wert wert = json::lies(als_text(antwort->koerper));
  if (antwort->status == 200) {
    // An empty token would be stored and then read back as none: the account would vanish at the
    // next start.
    if (auto token = json::text(wert, "access_token"); token && !token->empty())
      return Tokenstand{Tokenstand::Erteilt, std::move(*token)};
  }
  // Looked at whatever the status is. A 200 without a usable token also gets here, and ends in
  // server_fehler unless it names one of these four states.
  if (const auto fehler = json::text(wert, "error")) {
    if (*fehler == "authorization_pending") return Tokenstand{Tokenstand::Wartend, {}};
    if (*fehler == "slow_down") return Tokenstand{Tokenstand::Langsamer, {}};
    if (*fehler == "expired_token") return Tokenstand{Tokenstand::Abgelaufen, {}};
    if (*fehler == "access_denied") return Tokenstand{Tokenstand::Abgelehnt, {}};
  }
  return std::unexpected(server_fehler(*antwort));
}

// A negative time becomes 0, because the cast alone would turn -1 into a huge unsigned value.
std::uint64_t ms(std::chrono::milliseconds zeit) { return static_cast<std::uint64_t>(std::max<std::int64_t>(0, zeit.count())); }

}  // namespace

Uhr& echte_uhr() {
  static EchteUhr uhr;
  return uhr;
}

// Blocks the calling thread until the sign-in ends. melden is called at most twice: first with the
// code, then with the outcome, or once if no code could be fetched. A cancel noticed during
// polling ends without a second call.
void anmelden(const Schnittstelle& klient, const Abbruch& abbruch, const Melden& melden, Uhr& uhr) {
  auto code = code_anfordern(klient);
  if (!code) {
    melden({abbruch, Fehlgeschlagen{texte::fuellen(texte::V::CodeNichtGeholt, code.error().text())}});
    return;
  }
  // Copied, like the deadline and the interval below, because the code is moved away into the
  // first report while the loop still needs them.
  const std::string device_code = code->device_code;
  // The deadline counts from the arrival of the reply. At clock 5000 ms with gueltig_s of 600 it
  // is 605000 ms.
  const std::uint64_t frist_ms = zahl::plus_gekappt(ms(uhr.jetzt()), zahl::mal_gekappt(code->gueltig_s, 1000));
  std::uint64_t intervall_s = code->intervall_s;
  melden({abbruch, std::move(*code)});

  const auto beenden = [&](std::string_view text) {
    // Read again here because a cancel may arrive while a request is running. Its failure is then
    // logged and not reported.
    if (abbruch->load()) {
      protokoll::schreibe(fmt::format("Anmeldung abgebrochen: {}", text));
    } else {
      melden({abbruch, Fehlgeschlagen{std::string(text)}});
    }
  };

  std::string token;
  // Ends only through a granted token, which token_abfragen guarantees is not empty; the other
  // ways out return.
  while (token.empty()) {
    // An interval longer than the code lives must not outlast it.
    const std::uint64_t bis_ms =
        std::min(zahl::plus_gekappt(ms(uhr.jetzt()), zahl::mal_gekappt(intervall_s, 1000)), frist_ms);
    // Checked before every step and after the last one too: a cancel then sends no request.
    while (!abbruch->load()) {
      const std::uint64_t jetzt_ms = ms(uhr.jetzt());
      if (jetzt_ms >= bis_ms) break;
      // Sleeping in steps of at most SCHRITT bounds how long a cancel goes unnoticed. The last
      // step is cut to the time left: with 5000 ms to go and steps of 200 ms, it would take 25 of
      // them.
      uhr.warten(std::chrono::milliseconds(std::min<std::uint64_t>(bis_ms - jetzt_ms, SCHRITT.count())));
    }
    if (abbruch->load()) return beenden(ABGEBROCHEN);
    // Tested after the wait and before the request, so an expired code is not sent.
    if (ms(uhr.jetzt()) >= frist_ms) return beenden(texte::t(texte::T::CodeAbgelaufen));

    auto stand = token_abfragen(klient, device_code);
    if (!stand) {
      // Only errors classed as Voruebergehend are retried, after another full interval. There is
      // no retry count; the deadline is the limit.
      if (schnittstelle::einstufen(stand.error()) != schnittstelle::Einstufung::Voruebergehend)
        return beenden(stand.error().text());
      protokoll::schreibe(fmt::format("Anmeldung: {}, weiter warten", stand.error().text()));
      continue;
    }
    switch (stand->art) {
      case Tokenstand::Erteilt:
        token = std::move(stand->token);
        break;
      case Tokenstand::Wartend:
        break;
      case Tokenstand::Langsamer:
        // The longer interval holds for all later rounds, and a further slow_down adds to it
        // again.
        intervall_s = zahl::plus_gekappt(intervall_s, LANGSAMER_S);
        break;
      case Tokenstand::Abgelaufen:
        return beenden(texte::t(texte::T::CodeAbgelaufen));
      case Tokenstand::Abgelehnt:
        return beenden(texte::t(texte::T::AnmeldungAbgelehnt));
    }
  }

  // A cancel no longer matters: the service has handed out the token.
  const auto mit_token = Schnittstelle::neu(klient.basis(), token, klient.netz());
  // A failure here does not undo the sign-in: wer stays empty and the token is still reported.
  auto ich = mit_token.ich();
  std::optional<schnittstelle::Ich> wer;
  if (ich) wer = std::move(*ich);
  melden({abbruch, Angemeldet{klient.basis(), std::move(token), std::move(wer)}});
}

}  // namespace kern::anmeldung
