#pragma once
// What the portal window lets in: which navigations stay in the window, which go to the default
// browser and which are dropped, what happens to requests for a new window, and who gets a
// permission. One `Regeln` per portal window, used on its UI thread only.
//
// The window belongs to the web app of the active account (its home). Pages of a Microsoft
// sign-in started from the web app may pass through other hosts; while such a flow runs those
// hosts may navigate in the window, but never get a permission. The flow is bounded: it ends on
// reaching home, on any action of the user in the program (toolbar, a page the app opens), when
// the home changes, and ANMELDUNG_HOECHSTENS_S after it began. Times are seconds of the monotonic
// clock, passed in by the caller.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kern/portal/adresse.hpp"

namespace kern::portal {

// Microsoft's sign-in hosts: the identity platform's (work and school accounts), the general one
// and the personal Microsoft account's.
inline constexpr std::array<std::string_view, 3> MICROSOFT_ANMELDUNG = {"login.microsoftonline.com",
                                                                        "login.microsoft.com", "login.live.com"};
// Google's account sign-in; the web app connects a Google calendar through it.
inline constexpr std::string_view GOOGLE_ANMELDUNG = "accounts.google.com";
// Schemes without a host that may load in the window.
inline constexpr std::array<std::string_view, 4> OHNE_HOST_ERLAUBT = {"data", "blob", "about", "javascript"};

inline constexpr double ANMELDUNG_HOECHSTENS_S = 600;

// The web app of the active account.
struct Heimat {
  std::string host;                  // `rechner` of the service address; empty when it has none
  std::optional<Ursprung> ursprung;  // of the service address; the only one that gets a permission

  static Heimat aus(std::string_view dienst_adresse);
  bool operator==(const Heimat&) const = default;
};

// The outcome of NavigationStarting.
enum class Weg : std::uint8_t {
  Erlaubt,             // proceeds in the window
  MicrosoftAnmeldung,  // proceeds in the window; a sign-in flow runs from now
  Browser,             // cancelled; the address opens in the default browser (always a `webadresse`)
  Verworfen,           // cancelled and logged (`verworfen_zeile`); nothing opens
  GoogleAnmeldung,     // cancelled; the web app's calendar settings open in the default browser
};

// The outcome of NewWindowRequested. The request is always marked handled: no second browser
// window ever opens.
enum class NeuesFenster : std::uint8_t {
  Hier,       // the portal window navigates to the address
  Browser,    // the address opens in the default browser (always a `webadresse`)
  Verworfen,  // logged (`verworfen_zeile`); nothing opens
};

// Permission kinds as far as the portal tells them apart.
enum class Recht : std::uint8_t { Mikrofon, Anderes };

class Regeln {
 public:
  explicit Regeln(Heimat heimat = {});

  const Heimat& heimat() const { return heimat_; }
  // Another account's web app; a sign-in flow of the old one ends.
  void heimat_setzen(Heimat heimat);

  // Classifies a navigation of the window to `adresse` and updates the sign-in flow.
  Weg navigation(std::string_view adresse, double jetzt);
  NeuesFenster neues_fenster(std::string_view adresse) const;
  // `ursprung` is the origin of the content asking. Only the microphone, and only for the exact
  // origin of the service (scheme, host, port); everything else is denied.
  bool gewaehren(Recht recht, std::string_view ursprung) const;

  // The user acted in the program: a toolbar button, or a page the app opens in the window.
  void nutzer_handelt() { anmeldung_seit_.reset(); }
  // Whether a sign-in flow runs at `jetzt`.
  bool anmeldung_laeuft(double jetzt) const;

 private:
  Heimat heimat_;
  // When the running sign-in flow began; none while none runs.
  std::optional<double> anmeldung_seit_;
};

// The log line for a dropped address. It names only the scheme: the rest of such an address may
// carry a code or a token.
std::string verworfen_zeile(std::string_view adresse);

}  // namespace kern::portal
