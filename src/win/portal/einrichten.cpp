// The web view's event handlers: they ask the window's `Regeln` and carry the answer out. Whatever
// opens outside the window goes through the shell's message queue, so nothing modal ever runs
// inside a WebView2 handler.

#include <windows.h>

#include <fmt/format.h>

#include "kern/portal/regeln.hpp"
#include "kern/protokoll.hpp"
#include "win/app/app.hpp"
#include "win/gemeinsam/text.hpp"
#include "win/portal/innen.hpp"
#include "win/portal/portal.hpp"
#include "win/portal/rueckruf.hpp"
#include "win/uhr.hpp"

namespace win::portal {
namespace {

using kern::portal::NeuesFenster;
using kern::portal::Weg;

// Used for the arguments of all three event kinds below. A failed call or a null string gives an
// empty address, so the handlers still ask the rules instead of skipping the decision.
template <class Args>
std::string adresse_von(Args* args) {
  AufgabenText uri;
  if (FAILED(args->get_Uri(uri.setzen())) || !uri.get()) return {};
  return text::schmal(uri.get());
}

void draussen_oeffnen(std::string adresse) { app::senden(app::nachricht::Portal{std::move(adresse), true}); }

void navigation(ICoreWebView2NavigationStartingEventArgs* args) {
  const std::string adresse = adresse_von(args);
  // Without the window's rules nothing is let in.
  Weg weg = Weg::Verworfen;
  // Stays null when the Portal cannot be borrowed; the post to the main window is then skipped.
  HWND haupt = nullptr;
  // Only the decision and the handle are taken out under the loan. What follows runs after it,
  // because stand_neu borrows the Portal itself and would do nothing while it is still lent.
  mit_portal([&](Portal& p) {
    weg = p.regeln.navigation(adresse, uhr::jetzt());
    haupt = p.haupt;
  });
  // The two allowed ways leave the event untouched, so the page loads in the window. The other
  // three cancel first and then log, hand the address on or notify the main window.
  switch (weg) {
    case Weg::Erlaubt:
    case Weg::MicrosoftAnmeldung:
      break;
    case Weg::Browser:
      (void)args->put_Cancel(TRUE);
      draussen_oeffnen(adresse);
      break;
    case Weg::Verworfen:
      (void)args->put_Cancel(TRUE);
      kern::protokoll::schreibe(kern::portal::verworfen_zeile(adresse));
      break;
    case Weg::GoogleAnmeldung:
      (void)args->put_Cancel(TRUE);
      // Posted rather than sent, so this handler returns before the main window acts on it.
      if (haupt) PostMessageW(haupt, app::MELDUNG_AUFTRAG, app::AUFTRAG_KALENDER, 0);
      break;
  }
  stand_neu();
}

void neues_fenster(ICoreWebView2* web, ICoreWebView2NewWindowRequestedEventArgs* args) {
  // Handled in every case: no second browser window ever opens.
  (void)args->put_Handled(TRUE);
  const std::string adresse = adresse_von(args);
  // This default holds when the Portal cannot be borrowed: the address is logged and opens
  // nowhere.
  NeuesFenster wohin = NeuesFenster::Verworfen;
  mit_portal([&](Portal& p) { wohin = p.regeln.neues_fenster(adresse); });
  switch (wohin) {
    case NeuesFenster::Hier:
      // The target replaces the page in this window. Its navigation raises NavigationStarting, so
      // the address passes through navigation() and its rules as well. The extra reference is
      // needed because `web` is only borrowed here, while the Com object releases what it holds.
      navigieren(halten(web), adresse);
      break;
    case NeuesFenster::Browser:
      draussen_oeffnen(adresse);
      break;
    case NeuesFenster::Verworfen:
      kern::protokoll::schreibe(kern::portal::verworfen_zeile(adresse));
      break;
  }
}

void recht(ICoreWebView2PermissionRequestedEventArgs* args) {
  const std::string ursprung = adresse_von(args);
  COREWEBVIEW2_PERMISSION_KIND art = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
  // A failed read falls back to the unknown kind, which maps to Anderes below, so it can never be
  // taken for a microphone request.
  if (FAILED(args->get_PermissionKind(&art))) art = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
  const auto r = art == COREWEBVIEW2_PERMISSION_KIND_MICROPHONE ? kern::portal::Recht::Mikrofon
                                                                  : kern::portal::Recht::Anderes;
  // Without a Portal to ask, the answer is a denial. The state is set explicitly either way, since
  // the default state would leave the question to the browser's own prompt.
  bool ja = false;
  mit_portal([&](Portal& p) { ja = p.regeln.gewaehren(r, ursprung); });
  (void)args->put_State(ja ? COREWEBVIEW2_PERMISSION_STATE_ALLOW : COREWEBVIEW2_PERMISSION_STATE_DENY);
}

}  // namespace

// Must run before the first navigation, or that page would load without the rules;
// controller_fertig calls it before it stores the web view. The handlers capture nothing and find
// the Portal through mit_portal at each event. One token serves all registrations because none is
// removed singly.
void einrichten(ICoreWebView2* web) {
  EventRegistrationToken marke{};
  const auto start = Rueckruf<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                              ICoreWebView2NavigationStartingEventArgs*>::neu([](ICoreWebView2*, auto* args) {
    if (args) navigation(args);
    return S_OK;
  });
  (void)web->add_NavigationStarting(start.get(), &marke);

  const auto neu = Rueckruf<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                            ICoreWebView2NewWindowRequestedEventArgs*>::neu([](ICoreWebView2* w, auto* args) {
    if (w && args) neues_fenster(w, args);
    return S_OK;
  });
  (void)web->add_NewWindowRequested(neu.get(), &marke);

  const auto rechte = Rueckruf<ICoreWebView2PermissionRequestedEventHandler, ICoreWebView2*,
                               ICoreWebView2PermissionRequestedEventArgs*>::neu([](ICoreWebView2*, auto* args) {
    if (args) recht(args);
    return S_OK;
  });
  (void)web->add_PermissionRequested(rechte.get(), &marke);

  // History can also change without a new document being loaded, so the back and forward buttons
  // need this event besides the completed navigation.
  const auto verlauf =
      Rueckruf<ICoreWebView2HistoryChangedEventHandler, ICoreWebView2*, IUnknown*>::neu([](ICoreWebView2*, IUnknown*) {
        stand_neu();
        return S_OK;
      });
  (void)web->add_HistoryChanged(verlauf.get(), &marke);

  // The arguments are ignored: a failed navigation refreshes the buttons just like a successful
  // one.
  const auto fertig = Rueckruf<ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*,
                               ICoreWebView2NavigationCompletedEventArgs*>::neu([](ICoreWebView2*, auto*) {
    stand_neu();
    return S_OK;
  });
  (void)web->add_NavigationCompleted(fertig.get(), &marke);
}

}  // namespace win::portal
