/*
 * Brings the program up on its data folder, runs the message loop and takes everything down again.
 * `ausfuehren` reads the command line and calls `hochfahren`, which claims the folder with a
 * mutex, fills an `App` step by step and moves it into the cell from which `mit_app` lends it out.
 * `loslegen` then picks the test run, the sign-in window, the portal or nothing visible, and the
 * loop runs until the quit message. The mutex sits in the returned `Lauf` and is held until the
 * end of `herunterfahren`. Slow work runs on detached threads, which get copies or shared pointers
 * instead of the `App`.
 */
#include "win/app/start.hpp"

#include <windows.h>
#include <shellapi.h>

#include <fmt/format.h>

#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>

#include "kern/fassung.hpp"
#include "kern/protokoll.hpp"
#include "kern/texte.hpp"
#include "kern/utf8.hpp"
#include "kern/warteschlange/status.hpp"
#include "win/anmeldedaten.hpp"
#include "win/app/testlauf.hpp"
#include "win/datenordner.hpp"
#include "win/dpapi.hpp"
#include "win/gemeinsam/com.hpp"
#include "win/gemeinsam/systemfehler.hpp"
#include "win/gemeinsam/text.hpp"
#include "win/gemeinsam/umgebung.hpp"
#include "win/kodierer_wahl.hpp"
#include "win/mf.hpp"
#include "win/mikrofon.hpp"
#include "win/thema.hpp"
#include "win/winhttp.hpp"

namespace win::app {

using kern::texte::T;
using kern::texte::V;

namespace {

// The box has no owner, because it is used before the main window exists.
void fehlerfenster(const std::string& text, UINT symbol) {
  MessageBoxW(nullptr, text::breit(text).c_str(), HAUPT_TITEL, symbol);
}

// Another instance runs on this data folder: it opens its window, or the user learns where it is.
void zweite_instanz(const kern::oberflaeche::Befehlszeile& zeile) {
  if (!zeile.autostart) {
    if (HWND erste = FindWindowW(HAUPT_KLASSE, HAUPT_TITEL)) {
      // Windows lets a background process take the foreground only with leave from the one that
      // has it, so this comes before the post. The post does not wait for the other instance; if
      // it fails, the message box below still informs the user.
      AllowSetForegroundWindow(ASFW_ANY);
      if (PostMessageW(erste, MELDUNG_AUFTRAG, AUFTRAG_PORTAL, 0)) return;
    }
  }
  fehlerfenster(std::string(kern::texte::t(T::TandorelLaeuftSchon)), MB_ICONINFORMATION);
}

// Who is signed in may have changed since the last run: names and consent sentences are asked for
// once per account, off the UI thread.
void wer_bin_ich(const kern::warteschlange::Zugaenge& zugaenge) {
  for (const auto& [konto, zugang] : zugaenge) {
    if (!konto || !zugang.token()) continue;
    // The detached thread owns copies of the id and the client, since the map is a local of
    // `hochfahren`. A failed request sends nothing, and the stored names stay as they are.
    std::thread([konto = *konto, zugang] {
      if (auto ich = zugang.ich()) senden(nachricht::Ich{konto, std::move(*ich)});
    }).detach();
  }
}

// The data folder as one name, however it was written: the full path, upper-cased with the
// system's invariant rules (NTFS compares names without case).
std::string instanz_pfad(const std::filesystem::path& ordner) {
  std::wstring voll = ordner.wstring();
  // The first call returns the size with the terminator, the second the length without it: a path
  // of 8 characters gives n = 9 and m = 8. So m < n means it fitted; otherwise the path stays as
  // written.
  if (const DWORD n = GetFullPathNameW(voll.c_str(), 0, nullptr, nullptr); n > 0) {
    std::wstring puffer(n, L'\0');
    const DWORD m = GetFullPathNameW(voll.c_str(), n, puffer.data(), nullptr);
    if (m > 0 && m < n) voll.assign(puffer.data(), m);
  }
  // The length is passed explicitly, so neither size counts a terminator. If the mapping fails,
  // the path keeps its case.
  if (const int n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, voll.c_str(), static_cast<int>(voll.size()),
                                  nullptr, 0, nullptr, nullptr, 0);
      n > 0) {
    std::wstring gross(static_cast<std::size_t>(n), L'\0');
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, voll.c_str(), static_cast<int>(voll.size()), gross.data(),
                      n, nullptr, nullptr, 0) == n)
      voll = std::move(gross);
  }
  return text::schmal(voll);
}

// With modern standby only a window that asks hears of suspend and resume. Looked up at run time:
// the program must start where user32 lacks it.
void schlaf_melden_lassen(HWND fenster) {
  using Anmelden = HPOWERNOTIFY(WINAPI*)(HANDLE empfaenger, DWORD art);
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  FARPROC p = user32 ? GetProcAddress(user32, "RegisterSuspendResumeNotification") : nullptr;
  if (!p) return;
  const auto anmelden = reinterpret_cast<Anmelden>(reinterpret_cast<void*>(p));
  // The registration lasts as long as the window.
  if (!anmelden(fenster, DEVICE_NOTIFY_WINDOW_HANDLE))
    kern::protokoll::schreibe(fmt::format("Energiesparen wird nicht gemeldet: {}", systemfehler::letzter()));
}

std::expected<HWND, std::string> hauptfenster_anlegen() {
  WNDCLASSW klasse{};
  klasse.lpfnWndProc = haupt_proc;
  klasse.hInstance = GetModuleHandleW(nullptr);
  klasse.lpszClassName = HAUPT_KLASSE;
  // A second start-up in one process (tests) finds the class registered already.
  if (!RegisterClassW(&klasse) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    return std::unexpected(systemfehler::letzter());
  // Created without the visible style and with no size, so it stays hidden. It must remain a
  // top-level window: a message-only one would be missed by `FindWindowW` in a second instance and
  // by the broadcast "TaskbarCreated".
  HWND fenster = CreateWindowExW(0, HAUPT_KLASSE, HAUPT_TITEL, 0, 0, 0, 0, 0, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
  if (!fenster) return std::unexpected(systemfehler::letzter());
  schlaf_melden_lassen(fenster);
  return fenster;
}

}  // namespace

std::vector<std::string> argumente() {
  std::vector<std::string> liste;
  int anzahl = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &anzahl);
  if (!argv) return liste;
  // Starts at 1 because the first entry is the program itself.
  for (int i = 1; i < anzahl; ++i) liste.push_back(text::schmal(argv[i]));
  // `CommandLineToArgvW` returns the pointers and strings as one block, so a single free is
  // enough.
  LocalFree(argv);
  return liste;
}

// The error value is the exit code: 0 when another instance already has the folder, 1 when
// start-up failed.
std::expected<Lauf, int> hochfahren(const kern::oberflaeche::Befehlszeile& zeile, const FabrikBauer& fabrik) {
  const std::filesystem::path ordner = datenordner();
  // A folder that cannot be used shows itself when the store opens.
  std::error_code egal;
  std::filesystem::create_directories(ordner, egal);
  kern::protokoll::setze_ordner(ordner);

  // Read ahead of the instance check, because the messages shown there already need the language.
  const auto vorab = kern::einstellungen::Einstellungen::laden(ordner);
  // The mask keeps the primary language and drops the region: 0x0407 and 0x0807 both become 0x007.
  const auto sprache = kern::texte::sprache_waehlen_mit(vorab.sprache, GetUserDefaultUILanguage() & 0x3FF);
  kern::protokoll::schreibe(fmt::format("Sprache der Oberfläche: {}", kern::texte::name(sprache)));

  Lauf lauf;
  const std::string ordner_text = text::schmal(ordner.wstring());
  // The name comes from the normalised path, so two spellings of one folder meet at the same
  // mutex.
  lauf.instanz = Kerngriff(
      CreateMutexW(nullptr, TRUE, text::breit(kern::oberflaeche::instanz_name(instanz_pfad(ordner))).c_str()));
  if (!lauf.instanz) {
    // Without the mutex a second instance could recover this one's running recording.
    const std::string fehler = fmt::format("Einzelinstanz: {}", systemfehler::letzter());
    kern::protokoll::schreibe(fehler);
    fehlerfenster(kern::texte::fuellen(V::DatenordnerNichtNutzbar, fehler), MB_ICONERROR);
    return std::unexpected(1);
  }
  // `CreateMutexW` also succeeds when the mutex exists, and only the last error tells the
  // difference. No call that could change it may be added in between.
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    zweite_instanz(zeile);
    return std::unexpected(0);
  }

  // Without it (Windows N without the Media Feature Pack) the recordings use FFmpeg's encoder.
  if (auto mf = mf::starten(); !mf) kern::protokoll::schreibe(mf.error());

  App app;
  app.einstellungen = kern::einstellungen::Einstellungen::laden(ordner);
  mikrofon::setze_wahl(app.einstellungen.mikrofon);
  if (zeile.server) {
    app.einstellungen.server = kern::einstellungen::server_bereinigen(*zeile.server);
    // A server given on the command line is saved, so it also holds for later starts without the
    // switch.
    app.einstellungen.sichern();
  }
  kern::protokoll::schreibe(fmt::format("Tandorel {} gestartet, Server {}, Daten {}", kern::FASSUNG,
                                        app.einstellungen.server, ordner_text));

  auto ablage = kern::ablage::Ablage::oeffnen(ordner, std::make_shared<dpapi::DpapiTresor>());
  if (!ablage) {
    fehlerfenster(kern::texte::fuellen(V::DatenordnerNichtNutzbar, ablage.error()), MB_ICONERROR);
    return std::unexpected(1);
  }
  app.ablage = *ablage;
  // Runs after the instance check and before the queue starts, so recordings left open by a crash
  // are closed first.
  app.ablage->wiederherstellen();
  // Also empties the encoder's scratch folder.
  app.ablage->aufraeumen();

  auto netz = winhttp::WinHttp::neu();
  if (!netz) {
    kern::protokoll::schreibe(netz.error());
    return std::unexpected(1);
  }
  app.netz = *netz;
  app.tokens = std::make_shared<anmeldedaten::Anmeldespeicher>();

  // Also gives the recordings without an account to the active one.
  app.konten = kern::konten::Konten::laden(
      ordner, kern::konten::Umfeld{*app.tokens, app.einstellungen.server, app.netz, *app.ablage});

  app.warteschlange = kern::warteschlange::Warteschlange::neu(
      app.ablage, kern::schnittstelle::Schnittstelle::neu(app.einstellungen.server, std::nullopt, app.netz),
      std::chrono::seconds(1), std::chrono::seconds(60), std::chrono::seconds(5));
  const auto map = zugaenge(app.konten, *app.tokens, app.netz);
  // Set before the thread starts, so the queue has the accounts' clients from its first pass; the
  // client it was built with has no token.
  app.warteschlange->setze_zugaenge(map);
  auto faden = kern::warteschlange::Warteschlange::starten(app.warteschlange);
  if (!faden) {
    kern::protokoll::schreibe(fmt::format("Warteschlange nicht gestartet: {}", faden.error()));
    std::terminate();
  }
  faden->detach();
  // Processing status of the newest recordings, for the whole run.
  std::thread([ablage = app.ablage, schlange = app.warteschlange] {
    // Ends only with the process. The captured shared pointers keep the store and the queue alive
    // even after the `App` is gone.
    for (;;) {
      std::this_thread::sleep_for(kern::warteschlange::STATUS_TAKT);
      kern::warteschlange::status_abfragen(*ablage, *schlange);
    }
  }).detach();
  wer_bin_ich(map);

  app.kodierer_fabrik = fabrik(ordner / kern::ablage::OFFEN_ORDNER);

  auto fenster = hauptfenster_anlegen();
  if (!fenster) {
    kern::protokoll::schreibe(fmt::format("Hauptfenster nicht angelegt: {}", fenster.error()));
    return std::unexpected(1);
  }
  app.haupt_fenster = *fenster;
  // A copy that can be read without borrowing the `App`, as `verarbeiten` does.
  HAUPT.store(*fenster);

  const int klein = GetSystemMetrics(SM_CXSMICON);
  app.symbol_bereit = symbol(SYMBOL_PROGRAMM, klein);
  app.symbol_aufnahme = symbol(thema::taskleiste_hell() ? SYMBOL_AUFNAHME_HELL : SYMBOL_AUFNAHME_DUNKEL, klein);
  // Explorer broadcasts this message when it creates the taskbar anew, for instance after a crash,
  // and tray icons have to be added again. Its number is assigned at run time, so it has to be
  // kept.
  app.taskbar_meldung = RegisterWindowMessageW(L"TaskbarCreated");
  TASKBAR_MELDUNG.store(app.taskbar_meldung);
  app.schriften = fenster::Schriften::fuer(GetDpiForSystem());

  // Until this move `mit_app` has no `App` from this start to lend; the local `app` must not be
  // used afterwards.
  zelle().app.emplace(std::move(app));
  mit_app([](App& a) { a.symbol_setzen(true); });
  SetTimer(*fenster, TAKT, TAKT_MS, nullptr);
  return lauf;
}

// A test run takes precedence over autostart. One refused for lack of its own data folder is
// logged, and the start goes on as a normal one.
void loslegen(const kern::oberflaeche::Befehlszeile& zeile) {
  const auto wahl = kern::oberflaeche::testlauf_waehlen(zeile, umgebung(L"TANDOREL_DATEN").value_or(L"") != L"");
  if (wahl.art == kern::oberflaeche::Testlauf::OhneDatenordner)
    kern::protokoll::schreibe("--testlauf nur mit TANDOREL_DATEN (eigener Datenordner)");
  if (wahl.art == kern::oberflaeche::Testlauf::Ja) {
    mit_app([&](App& app) { testlauf_starten(app, wahl.sekunden); });
    return;
  }
  // Started at Windows sign-in, the program opens neither the sign-in window nor the portal.
  if (zeile.autostart) return;
  mit_app([](App& app) {
    if (!app.konten.aktives()) {
      app.anmeldung_zeigen();
      return;
    }
    app.portal_oeffnen_beim_start();
  });
}

// Open dialogs see each message first, which gives them Tab, Enter and Escape. A message
// `IsDialogMessageW` has taken is already processed and must not be dispatched again.
void verarbeiten(MSG& m) {
  bool verbraucht = false;
  const bool bereit = mit_app([&](App& app) {
    for (HWND dialog : {app.einwilligung_fenster, app.anmelde_fenster, app.notiz_fenster, app.einstellungen_fenster})
      if (dialog && IsDialogMessageW(dialog, &m)) {
        verbraucht = true;
        break;
      }
  });
  if (verbraucht) return;
  // Messages posted to the thread have no window; the first condition keeps them from matching an
  // empty `HAUPT`.
  if (m.hwnd && m.hwnd == HAUPT.load()) {
    std::optional<std::uint32_t> befehl;
    if (m.message == MELDUNG_TEST_WECHSEL) befehl = kern::oberflaeche::GERAETEWECHSEL;
    if (m.message == MELDUNG_TEST_STOPP) befehl = kern::oberflaeche::BEENDEN;
    if (m.message == MELDUNG_TEST_ENDE) befehl = kern::oberflaeche::APP_BEENDEN;
    if (befehl) {
      // Dropped while the `App` is busy further up the stack.
      if (bereit) mit_app([&](App& app) { app.befehl(*befehl); });
      // A test message ends here even when it was dropped, so the window procedure does not see
      // it.
      return;
    }
  }
  TranslateMessage(&m);
  DispatchMessageW(&m);
}

// `GetMessageW` returns 0 for the quit message and -1 on an error; both end the loop.
void nachrichtenschleife() {
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) verarbeiten(m);
}

void herunterfahren(Lauf& lauf) {
  // The queue thread is detached and cannot be joined, so it is told to stop while the `App` can
  // still be reached.
  mit_app([](App& app) { app.warteschlange->anhalten(); });
  mf::beenden();
  // An `App` still lent out further up the stack must not be destroyed under its user; it then
  // stays in the cell.
  if (!zelle().geliehen) zelle().app.reset();
  // Released last, because from here on another instance can claim the data folder.
  lauf.instanz.schliessen();
}

int ausfuehren(const FabrikBauer& fabrik) {
  // Lives for the whole function, so start-up, message loop and shutdown all run inside this
  // apartment.
  ComRaum com(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const std::vector<std::string> liste = argumente();
  const auto zeile = kern::oberflaeche::Befehlszeile::lesen(liste);
  auto lauf = hochfahren(zeile, fabrik);
  if (!lauf) return lauf.error();
  loslegen(zeile);
  nachrichtenschleife();
  herunterfahren(*lauf);
  return testlauf_ergebnis();
}

int ausfuehren() {
  // `hochfahren` calls this once the data folder is known and passes the store's folder for open
  // recordings. Without the environment variable the factory gets no preset.
  return ausfuehren([](const std::filesystem::path& ersatzordner) {
    const auto vorgabe = umgebung(kodierer::KODIERER_VARIABLE);
    return std::make_shared<kodierer::WahlFabrik>(
        ersatzordner, vorgabe ? std::optional(text::schmal(*vorgabe)) : std::nullopt);
  });
}

}  // namespace win::app
