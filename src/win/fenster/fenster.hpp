#pragma once
// The program's dialog windows: plain top-level windows whose controls are placed by code. The
// layouts are decided in the core (kern::oberflaeche::formulare); this builds them, measures the
// texts for them, and forwards every command of a form to the main window.

#include <windows.h>

#include <string>
#include <string_view>

#include "kern/oberflaeche/formulare.hpp"

namespace win::fenster {

namespace id = kern::oberflaeche::id;
using kern::oberflaeche::EinstellungenAnzeige;
using kern::oberflaeche::Schrift;

inline constexpr const wchar_t* KLASSE = L"TandorelFenster";

// The five dialog fonts and the scale factor, for one system DPI. The program keeps them for its
// whole life; fonts made for another DPI are left behind rather than pulled from open windows.
struct Schriften {
  HFONT text = nullptr;
  HFONT ueberschrift = nullptr;
  HFONT code = nullptr;
  HFONT klein = nullptr;
  HFONT fett = nullptr;
  float s = 1.0f;
  UINT dpi = 0;

  static Schriften fuer(UINT dpi);
  HFONT schrift(Schrift art) const;
};

// The fonts for the system DPI now: `schriften` itself, or new ones when the DPI changed since
// they were made (and at the first call).
const Schriften& aktuell(Schriften& schriften);

// A form window of that title, `breite` × `s` wide (client area) and `hoehe` high, centred across
// the work area of the monitor under the mouse cursor, a third down; not shown yet.
HWND fenster_anlegen(std::string_view titel, int breite, int hoehe, float s);

// Measuring and creating controls on one window.
struct Bau {
  static int hoehe(HWND fenster, std::string_view text, HFONT schrift, int breite);
  static int textbreite(HWND fenster, std::string_view text, HFONT schrift);
  static HWND element(HWND eltern, const wchar_t* klasse, std::string_view text, DWORD stil, int x, int y, int breite,
                      int hoehe, int steuer_id, HFONT schrift);
};

// Gives the window its client height, keeps it on its monitor's work area, shows it and brings it
// to the front.
void hoehe_setzen(HWND fenster, int client_hoehe);

// The control's text; nothing happens when the window or control is gone.
void text_setzen(HWND fenster, int steuer_id, std::string_view text);
std::string text_lesen(HWND fenster, int steuer_id);
void aktiv_setzen(HWND fenster, int steuer_id, bool aktiv);
// The check box 103 of the consent dialog is ticked.
bool angehakt(HWND fenster);
bool haken_an(HWND fenster, int steuer_id);
void haken_setzen(HWND fenster, int steuer_id, bool an);

// Cuts the field's text to what it keeps, visibly, and puts the caret at its end. True when it cut.
bool feld_kappen(HWND fenster, int steuer_id, kern::oberflaeche::Feld feld);

LRESULT CALLBACK form_proc(HWND fenster, UINT meldung, WPARAM w, LPARAM l);

// The windows, built and shown (the settings dialog not topmost).
HWND einwilligung(const Schriften& schriften, std::string_view satz);
HWND notiz(const Schriften& schriften);
HWND anmeldung(const Schriften& schriften, std::string_view server);
HWND einstellungen(const Schriften& schriften, const EinstellungenAnzeige& anzeige);

}  // namespace win::fenster
