#pragma once
// What the stand-in of the runtime's browser DLL records of its fake browser control, shared by
// the DLL and the tests (exported as "TandorelProbeZustand"). UI thread only, like the portal.

#include <windows.h>

#include "win/portal/webview2.hpp"

struct Probezustand {
  // The handlers the portal registered; references held by the fake until Close.
  ICoreWebView2NavigationStartingEventHandler* navigation = nullptr;
  ICoreWebView2NewWindowRequestedEventHandler* neues_fenster = nullptr;
  ICoreWebView2PermissionRequestedEventHandler* recht = nullptr;
  ICoreWebView2HistoryChangedEventHandler* verlauf = nullptr;
  ICoreWebView2NavigationCompletedEventHandler* fertig = nullptr;
  // The fake web view, for the handlers' sender.
  ICoreWebView2* web = nullptr;

  wchar_t adresse[1024] = {};  // the last Navigate
  long navigiert = 0;
  wchar_t agent[512] = {};     // the last put_UserAgent
  wchar_t skript[2048] = {};   // the document-created script
  BOOL entwickler = TRUE;
  BOOL statusleiste = TRUE;
  BOOL sichtbar = TRUE;
  RECT grenzen = {};
  long fokus = 0;
  long geschlossen = 0;
  long neu_geladen = 0;
  long zurueck = 0;
  BOOL kann_zurueck = FALSE;
  BOOL kann_vor = FALSE;
};

using ProbezustandHolen = Probezustand* (*)();

// The user agent the fake reports as its default.
inline constexpr const wchar_t* PROBE_AGENT = L"Mozilla/5.0 Probe";
