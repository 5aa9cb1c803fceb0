#pragma once
// The application shell: the state of the user interface in one object owned by the UI thread,
// the queue through which worker threads hand it their results, and the life of the process.
//
// Worker threads never touch the `App`. They `senden` a `Nachricht`; the UI thread drains the
// queue in `App::nachrichten`. Windows of the program talk to the shell by posting the private
// messages below to the hidden main window.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "kern/ablage/ablage.hpp"
#include "kern/anmeldung/anmeldung.hpp"
#include "kern/einstellungen.hpp"
#include "kern/konten/konten.hpp"
#include "kern/netz.hpp"
#include "kern/oberflaeche/menue.hpp"
#include "kern/oberflaeche/start.hpp"
#include "kern/schnittstelle/fehler.hpp"
#include "kern/schnittstelle/schnittstelle.hpp"
#include "kern/schnittstelle/termin.hpp"
#include "kern/spur/kodierer.hpp"
#include "kern/spur/sitzung.hpp"
#include "kern/warteschlange/fortsetzen.hpp"
#include "kern/warteschlange/warteschlange.hpp"
#include "win/fenster/fenster.hpp"
#include "win/gemeinsam/griff.hpp"
#include "win/rekorder.hpp"
#include "win/uhr.hpp"

namespace win::app {

// Private messages of the main window.
inline constexpr UINT MELDUNG_SYMBOL = WM_APP + 1;
inline constexpr UINT MELDUNG_NACHRICHTEN = WM_APP + 2;
inline constexpr UINT MELDUNG_FORMULAR = WM_APP + 10;
inline constexpr UINT MELDUNG_FORMULAR_ZU = WM_APP + 11;
inline constexpr UINT MELDUNG_TEST_WECHSEL = WM_APP + 20;
inline constexpr UINT MELDUNG_TEST_STOPP = WM_APP + 21;
inline constexpr UINT MELDUNG_TEST_ENDE = WM_APP + 22;
inline constexpr UINT MELDUNG_LEISTE_BEFEHL = WM_APP + 30;
inline constexpr UINT MELDUNG_LEISTE_ORT = WM_APP + 31;
inline constexpr UINT MELDUNG_AUFTRAG = WM_APP + 40;

// Requests of MELDUNG_AUFTRAG.
inline constexpr WPARAM AUFTRAG_NOTIZ_ODER_START = 1;
inline constexpr WPARAM AUFTRAG_KALENDER = 2;
inline constexpr WPARAM AUFTRAG_PORTAL = 4;

inline constexpr const wchar_t* HAUPT_KLASSE = L"TandorelHaupt";
inline constexpr const wchar_t* HAUPT_TITEL = L"Tandorel";

// Timers of the main window.
inline constexpr UINT_PTR TAKT = 1;
inline constexpr UINT_PTR DOPPELKLICK = 2;
// A close asked for while the shell was busy in a modal loop, tried again.
inline constexpr UINT_PTR SCHLIESSEN_SPAETER = 3;
// Likewise the other requests that must not be lost: clicks on the bar, dialog commands, a second
// instance's request, Explorer's restart.
inline constexpr UINT_PTR NOCHMAL_SPAETER = 4;
inline constexpr UINT TAKT_MS = 1'000;
inline constexpr UINT SCHLIESSEN_SPAETER_MS = 250;

inline constexpr UINT SYMBOL_ID = 1;
// Icon resources of the program file.
inline constexpr WORD SYMBOL_PROGRAMM = 1;
inline constexpr WORD SYMBOL_AUFNAHME_HELL = 2;
inline constexpr WORD SYMBOL_AUFNAHME_DUNKEL = 3;

// Results of worker threads.
namespace nachricht {
// A sign-in's results carry its cancel flag: results of a sign-in cancelled since are stale.
struct Code {
  kern::anmeldung::Abbruch anmeldung;
  kern::schnittstelle::Geraetecode code;
};
struct Angemeldet {
  kern::anmeldung::Abbruch anmeldung;
  kern::anmeldung::Angemeldet ergebnis;
};
struct AnmeldungFehler {
  kern::anmeldung::Abbruch anmeldung;
  std::string text;
};
struct Ich {
  std::string konto;
  kern::schnittstelle::Ich ich;
};
struct AufnahmeEnde {
  std::vector<kern::ablage::Luecke> luecken;
  std::uint64_t dauer_ms = 0;
  // The stop failed with this text: the recording's record is closed from what was stored.
  std::optional<std::string> fehler;
  std::string aufnahme;
};
struct Termine {
  std::string konto;
  std::expected<kern::schnittstelle::Termine, kern::schnittstelle::Fehler> ergebnis;
};
// An address for the portal window or the browser. A hand-over's carries the account whose token
// bought it and, for the window, the number of its load, so that only the latest is shown.
struct Portal {
  struct Uebergabe {
    std::optional<std::string> konto;
    std::uint64_t nr = 0;
  };
  std::string ziel;
  bool draussen = false;
  std::optional<Uebergabe> uebergabe;
};
// The service's answer to a continuation, and when it arrived (UTC milliseconds). `anfrage`: the
// request's id, which the consent dialog holds while it waits.
struct Fortsetzung {
  std::uint64_t anfrage = 0;
  std::string aufnahme;
  std::expected<kern::schnittstelle::Fortsetzung, kern::warteschlange::NichtFortgesetzt> ergebnis;
  std::uint64_t ankunft_ms = 0;
};
}  // namespace nachricht

using Nachricht = std::variant<nachricht::Code, nachricht::Angemeldet, nachricht::AnmeldungFehler, nachricht::Ich,
                               nachricht::AufnahmeEnde, nachricht::Termine, nachricht::Portal,
                               nachricht::Fortsetzung>;

struct Postfach {
  std::mutex sperre;
  // Guarded by `sperre`, held for one push or one pop.
  std::deque<Nachricht> schlange;
};
extern Postfach NACHRICHTEN;
// The main window, for threads that post to it; null before it exists and after it is gone.
extern std::atomic<HWND> HAUPT;
// "TaskbarCreated", registered at start: the main window knows it even while the `App` is busy.
extern std::atomic<UINT> TASKBAR_MELDUNG;

// Any thread: queues the message and wakes the UI thread. False when the wake-up could not be
// posted; the message then waits for the next drain.
bool senden(Nachricht nachricht);

// Makes the encoder factory of the recordings; the program's is Media Foundation's, a test build
// passes its own.
using FabrikBauer = std::function<std::shared_ptr<const kern::spur::KodiererFabrik>(const std::filesystem::path& ersatzordner)>;

// The running recording. It lives beside the `App`, outside its borrow, so that a Windows session
// end arriving inside a modal loop (the tray menu, a message box) still reaches the recorder.
struct Laufend {
  std::optional<rekorder::Rekorder> rekorder;
  // The stop thread of the recording being finished; kept so that a session end can wait for it.
  Kerngriff abschluss;
  // The recording ended because the PC went to sleep: the balloon at waking offers a new one.
  std::optional<std::string> vor_dem_schlaf;
};
// UI thread only.
Laufend& laufend();

// The test run's own sign-in, for its waiting thread.
struct Testlaufanmeldung {
  std::mutex sperre;
  // Guarded by `sperre`.
  kern::oberflaeche::Anmeldephase phase = kern::oberflaeche::Anmeldephase::Keine;
  std::string fehler;
};

struct App {
  // Open dialog windows; null when closed. `form_zu` is the one place that closes them.
  HWND einwilligung_fenster = nullptr;
  HWND anmelde_fenster = nullptr;
  HWND notiz_fenster = nullptr;
  HWND einstellungen_fenster = nullptr;

  kern::einstellungen::Einstellungen einstellungen;
  kern::konten::Konten konten;
  bool abschluss_laeuft = false;
  bool beenden_nach_abschluss = false;
  std::optional<kern::schnittstelle::Geraetecode> geraetecode;
  kern::anmeldung::Abbruch anmeldung_abbruch;
  std::optional<std::string> fortsetzen_id;
  // The continuation request the open consent dialog waits for; 0 for none. One at a time.
  std::uint64_t fortsetzung_anfrage = 0;
  std::uint64_t fortsetzung_zaehler = 0;
  std::optional<std::string> einwilligung_termin;
  std::optional<std::string> hinweis_termin;
  // The balloon's click starts a new recording like this one (ended when the PC slept).
  std::optional<std::string> hinweis_neustart;
  std::vector<kern::schnittstelle::Termin> termine;
  std::uint64_t letzter_kalenderabruf = 0;
  // The portal window's latest hand-over request.
  std::uint64_t portal_nr = 0;
  std::optional<std::string> kalender_status;
  std::set<std::string> gefragte_termine;
  // Per account: the consent sentence (German, English) of its current-user reply.
  std::map<std::string, std::pair<std::string, std::string>> hinweise;
  // What the list commands of the last built menu refer to.
  kern::oberflaeche::Menue menue;
  // What the positions of the settings dialog's account and microphone lists stand for.
  std::vector<std::string> formular_konten;
  std::vector<std::string> formular_mikrofone;
  fenster::Schriften schriften;
  // The clock the notes are placed with; tests move it on.
  double (*notiz_uhr)() = &win::uhr::jetzt;
  // Starts the recorder's threads; tests pass one that fails.
  rekorder::Starter faeden_starter = rekorder::standard_starter();

  std::shared_ptr<kern::ablage::Ablage> ablage;
  std::shared_ptr<kern::warteschlange::Warteschlange> warteschlange;
  std::shared_ptr<kern::netz::Netz> netz;
  std::shared_ptr<kern::anmeldung::Tokenablage> tokens;
  std::shared_ptr<const kern::spur::KodiererFabrik> kodierer_fabrik;
  // Only in a test run: it opens no windows, and signs in by itself when no account is active.
  std::shared_ptr<Testlaufanmeldung> testlauf;
  HWND haupt_fenster = nullptr;
  HICON symbol_bereit = nullptr;
  HICON symbol_aufnahme = nullptr;
  bool doppelklick = false;
  UINT taskbar_meldung = 0;
  // The tray tip last handed to the system, as tests read it.
  std::wstring tipp;

  // A recording runs (it may be paused).
  bool aufnahme_laeuft() const { return laufend().rekorder.has_value(); }
  // Recording or being finished: no recording can start and the account stays.
  bool gesperrt() const { return aufnahme_laeuft() || abschluss_laeuft; }
  kern::oberflaeche::Aufnahmelage aufnahmelage() const;

  // Messages and commands.
  void nachrichten();
  void befehl(std::uint32_t nummer);
  void listenbefehl(std::uint32_t nummer);
  // A command of a dialog window (MELDUNG_FORMULAR).
  void formular_befehl(HWND formular, WORD id, WORD code);
  HMENU menue_bauen();
  void menue_zeigen();

  // Tray icon, tip, balloons.
  void symbol_setzen(bool hinzufuegen);
  std::string statuszeile() const;
  void hinweis(std::string_view titel, std::string_view text);
  void form_zu(HWND fenster);
  void takt();

  // Recordings.
  std::expected<void, std::string> aufnahme_starten(const std::string& titel);
  void laeuft(rekorder::Rekorder rekorder);
  void aufnahme_beenden();
  void app_beenden();
  void pause_umschalten();
  // One balloon for each warning new in the running recording.
  void warnungen_melden();
  // The clock of the running recording stood still (the PC slept unannounced, the process was
  // frozen): it is stopped at its last sign of life and the user told.
  void stillstand_pruefen();
  // The balloon that a recording ended when the PC slept; its click opens the consent dialog for
  // a new one with the same title and meeting.
  void schlaf_hinweis(const std::string& aufnahme_id);
  void neustart_zeigen(const std::string& aufnahme_id);

  void mikrofon_waehlen(std::string wahl);

  // Accounts.
  bool angemeldet() const;
  void zugaenge_setzen();
  void anmeldung_zeigen();
  // The sign-in window's button: a device sign-in against the address in its field.
  void anmelden_beginnen(HWND fenster);
  // A device sign-in against this address, replacing one that runs.
  void anmeldung_starten(const std::string& server);
  void konto_gewechselt();
  // By value: callers pass the active id, which this changes.
  void konto_abmelden(std::string id);

  // Calendar: a fetch when due (or forced), and the offer at a meeting's start.
  void termine_holen(bool erzwingen);
  void terminbeginn_pruefen();

  // Dialogs.
  void einwilligung_zeigen(std::optional<std::string> termin, std::optional<std::string> fortsetzen);
  // The consent dialog's start for a continuation: asks the service in a thread.
  void fortsetzen_anfragen(HWND dialog, const std::string& id);
  void fortsetzung_angekommen(nachricht::Fortsetzung& n);
  // The consent dialog is open for this recording's continuation.
  bool fortsetzung_gezeigt(const std::string& id) const;
  // A reply applied: the recording goes on in the same record.
  void fortgesetzt(const std::string& id, const kern::schnittstelle::Fortsetzung& antwort, std::uint64_t ankunft_ms);
  // The service reopened the recording (or may have) but it does not go on: its old state is
  // reported again.
  void alter_stand(const std::string& id, const kern::schnittstelle::Fortsetzung& antwort, std::string_view grund,
                   bool im_dialog);
  // In the open dialog for this continuation (`im_dialog`), else in the log.
  void fortsetzung_melden(const std::string& id, const std::string& text, bool im_dialog);
  void notiz_zeigen();
  void notiz_speichern(HWND fenster);
  void einstellungen_zeigen();
  // An open settings dialog rebuilt, or its controls brought in line with the state.
  void einstellungen_neu();
  void einstellungen_abgleichen();
  void einstellungen_befehl(HWND fenster, WORD steuer, WORD code);

  // Floating bar.
  void leiste_zeigen();
  void leiste_verbergen();

  // Portal window.
  bool portal_offen() const;
  bool portal_verfuegbar() const;
  void portal_oeffnen();
  void portal_oeffnen_beim_start();
  void portal_laden(std::string_view ziel, bool draussen);
  // A hand-over result: shown (in the window or the browser) unless it is stale.
  void portal_angekommen(const nachricht::Portal& n);
  // A hand-over target ready for the window.
  void portal_zeigen(const std::string& ziel);
  void portal_kopf();
  // An open portal window shows the web app of the (new) active account.
  void portal_konto_folgen();
};

// The `App` of the UI thread, if start-up has built it.
struct Zelle {
  std::optional<App> app;
  bool geliehen = false;
};
Zelle& zelle();

// Runs `f` with the `App` borrowed. Does nothing when the slot is empty or the `App` is already in
// use further up this thread's stack (a handler re-entered from a modal loop); gives whether `f` ran.
template <class F>
bool mit_app(F&& f) {
  Zelle& z = zelle();
  if (!z.app || z.geliehen) return false;
  z.geliehen = true;
  struct Rueckgabe {
    Zelle& z;
    ~Rueckgabe() { z.geliehen = false; }
  } rueckgabe{z};
  f(*z.app);
  return true;
}

// The stop thread of a recording: it stops and stores it, then posts `nachricht::AufnahmeEnde`,
// also when it fails. Its handle, or the system's error text (logged).
std::expected<Kerngriff, std::string> abschluss_starten(std::shared_ptr<rekorder::Rekorder> rekorder);

// The per-account clients for the queue: each account's server with its stored token (none when
// it cannot be read), sorted by id; of equal ids the last one wins.
kern::warteschlange::Zugaenge zugaenge(const kern::konten::Konten& konten, kern::anmeldung::Tokenablage& tokens,
                                       const std::shared_ptr<kern::netz::Netz>& netz);

// The title of a recording the user gave none: the local date and time.
std::string lokaler_titel();

// ShellExecuteW "open". Only web addresses and the log file go to the shell: anything else a
// reply or a page supplies could start a program, and is dropped with a log line.
void oeffnen(std::string_view ziel);
// CF_UNICODETEXT; every failure leaves the clipboard as it was.
void kopieren(HWND besitzer, std::string_view text);
// LoadImageW of the program's icon resource, else the system's application icon.
HICON symbol(WORD id, int groesse);

LRESULT CALLBACK haupt_proc(HWND fenster, UINT meldung, WPARAM w, LPARAM l);

// The whole life of the process; the result is its exit code.
int ausfuehren(const FabrikBauer& fabrik);
int ausfuehren();

}  // namespace win::app
