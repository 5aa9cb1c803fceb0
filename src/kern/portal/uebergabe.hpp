#pragma once
// The portal's hand-over: the API token of the active account buys a one-time token, and the
// hand-over address signs the web app in with it, so the user needs no second login. Blocks for
// the request: runs on the hand-over thread, never on the UI thread.

#include <expected>
#include <string>
#include <string_view>

#include "kern/schnittstelle/schnittstelle.hpp"

namespace kern::portal {

// GET "api/auth/one-time-token/generate" with the client's token. Only a 200 with a non-empty
// string "token" gives one. Any other status is Http with the body's message; a 200 without a
// token is Http 200 whose text never quotes the body, which may hold the token in another form.
std::expected<std::string, schnittstelle::Fehler> einmal_token(const schnittstelle::Schnittstelle& klient);

// The address that opens `ziel` (repaired as `ziel_pfad` does) in the web app of the client's
// service: signed in through the hand-over when the client has a token and gets a one-time token,
// else the plain page, where the web app asks for its own login. A failed one-time token is
// logged as "Einmal-Token für das Portal: {}".
std::string portal_adresse(const schnittstelle::Schnittstelle& klient, std::string_view ziel);

}  // namespace kern::portal
