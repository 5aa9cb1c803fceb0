// The hidden main window: tray icon, timers, the private messages of the shell, and the session
// end of Windows.

#include <windows.h>
#include <shellapi.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "kern/oberflaeche/status.hpp"
#include "kern/portal/adresse.hpp"
#include "kern/protokoll.hpp"
#include "kern/spur/warnwache.hpp"
#include "kern/utf8.hpp"
#include "win/app/app.hpp"
#include "win/gemeinsam/com.hpp"
#include "win/gemeinsam/faeden.hpp"
#include "win/gemeinsam/text.hpp"
#include "win/uhr.hpp"

namespace win::app {

Postfach NACHRICHTEN;
std::atomic<HWND> HAUPT{nullptr};
std::atomic<UINT> TASKBAR_MELDUNG{0};

Zelle& zelle() {
  static thread_local Zelle z;
  return z;
}

Laufend& laufend() {
  static thread_local Laufend l;
  return l;
}

bool senden(Nachricht nachricht) {
  {
    std::lock_guard lock(NACHRICHTEN.sperre);
    NACHRICHTEN.schlange.push_back(std::move(nachricht));
  }
  HWND haupt = HAUPT.load();
  return haupt && PostMessageW(haupt, MELDUNG_NACHRICHTEN, 0, 0);
}

namespace {

// Messages that arrived while the `App` was in use further up the stack (a modal loop), posted
// again once the timer fires. UI thread only.
std::vector<MSG>& spaeter() {
  static thread_local std::vector<MSG> liste;
  return liste;
}

// Runs `f` with the `App`; when it is busy, the message comes back later instead of being lost.
template <class F>
void oder_spaeter(HWND fenster, UINT meldung, WPARAM w, LPARAM l, F&& f) {
  if (mit_app(std::forward<F>(f)) || !zelle().geliehen) return;
  spaeter().push_back(MSG{fenster, meldung, w, l, 0, {}});
  SetTimer(fenster, NOCHMAL_SPAETER, SCHLIESSEN_SPAETER_MS, nullptr);
}

// Copies into a fixed UTF-16 field, cut so that a character is never split and a zero always ends it.
template <std::size_t N>
void feld_setzen(wchar_t (&feld)[N], std::wstring_view quelle) {
  const std::wstring_view gekuerzt = text::kuerzen(quelle, N - 1);
  std::fill(std::begin(feld), std::end(feld), L'\0');
  std::copy(gekuerzt.begin(), gekuerzt.end(), feld);
}

NOTIFYICONDATAW symboldaten(HWND fenster, UINT flaggen) {
  NOTIFYICONDATAW d{};
  d.cbSize = sizeof(d);
  d.hWnd = fenster;
  d.uID = SYMBOL_ID;
  d.uFlags = flaggen;
  return d;
}

// A recording left running when Windows ends the session is finished before the process goes:
// on a thread of its own, waited for here, with nothing shown.
void sitzungsende() {
  Laufend& l = laufend();
  if (l.rekorder) {
    auto r = std::move(*l.rekorder);
    l.rekorder.reset();
    auto faden = faeden::starten(L"sitzungsende", [r = std::make_shared<rekorder::Rekorder>(std::move(r))]() mutable {
      ComRaum com;
      (void)rekorder::Rekorder::beenden(std::move(*r));
    });
    if (!faden) {
      kern::protokoll::schreibe(fmt::format("Sitzungsende: Faden nicht gestartet: {}", faden.error()));
      std::terminate();
    }
    WaitForSingleObject(faden->get(), INFINITE);
  }
  // A recording stopped just before is still being stored by its stop thread.
  if (l.abschluss) WaitForSingleObject(l.abschluss.get(), INFINITE);
}

// How long the suspend notice waits for the stop: Windows gives about two seconds.
constexpr DWORD SCHLAF_FRIST_MS = 1'800;

// Windows goes to sleep and gives about two seconds: a running recording is finished and stored as
// at session end, nothing that waits on the network. One that is being finished goes on.
void energiesparen() {
  Laufend& l = laufend();
  if (!l.rekorder) return;
  const std::string id = l.rekorder->sitzung()->aufnahme_id();
  kern::protokoll::schreibe(fmt::format("Aufnahme vor dem Energiesparen beendet: {}", id));
  l.vor_dem_schlaf = id;
  if (!mit_app([](App& app) { app.aufnahme_beenden(); })) {
    // Busy in a modal loop: the stop goes ahead all the same; the shell hears of it by message.
    auto r = std::make_shared<rekorder::Rekorder>(std::move(*l.rekorder));
    l.rekorder.reset();
    if (auto faden = abschluss_starten(std::move(r))) l.abschluss = std::move(*faden);
  }
  // Stored before the PC sleeps; what is not done by then goes on after waking.
  if (l.abschluss) WaitForSingleObject(l.abschluss.get(), SCHLAF_FRIST_MS);
}

// Awake again: the queue sends what was stored as soon as the network is back, and the user
// learns that the recording ended.
void aufgewacht(HWND fenster) {
  oder_spaeter(fenster, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0, [](App& app) {
    app.warteschlange->wecken();
    // The stop's own message first: its balloon must not cover this one.
    app.nachrichten();
    if (const auto id = std::exchange(laufend().vor_dem_schlaf, std::nullopt)) app.schlaf_hinweis(*id);
  });
}

void auftrag(App& app, WPARAM code) {
  switch (code) {
    case AUFTRAG_NOTIZ_ODER_START:
      if (app.aufnahme_laeuft()) {
        if (app.notiz_fenster)
          SetForegroundWindow(app.notiz_fenster);
        else if (!app.abschluss_laeuft)
          app.notiz_zeigen();
      } else if (!app.abschluss_laeuft && app.angemeldet()) {
        app.einwilligung_zeigen(std::nullopt, std::nullopt);
      }
      return;
    case AUFTRAG_KALENDER:
      app.portal_laden("/einstellungen#kalender", true);
      return;
    case AUFTRAG_PORTAL:
      app.portal_oeffnen();
      return;
    default:
      return;
  }
}

void symbolereignis(App& app, LPARAM l) {
  switch (LOWORD(l)) {
    case WM_CONTEXTMENU:
    case WM_RBUTTONUP:
      app.menue_zeigen();
      return;
    case WM_LBUTTONUP:
      if (std::exchange(app.doppelklick, false)) return;
      SetTimer(app.haupt_fenster, DOPPELKLICK, GetDoubleClickTime(), nullptr);
      return;
    case WM_LBUTTONDBLCLK:
      KillTimer(app.haupt_fenster, DOPPELKLICK);
      app.doppelklick = true;
      app.portal_oeffnen();
      return;
    case NIN_BALLOONUSERCLICK: {
      if (const auto neustart = std::exchange(app.hinweis_neustart, std::nullopt)) {
        app.neustart_zeigen(*neustart);
        return;
      }
      const auto termin = std::exchange(app.hinweis_termin, std::nullopt);
      if (!termin || app.gesperrt()) return;
      const auto it = std::find_if(app.termine.begin(), app.termine.end(),
                                   [&](const kern::schnittstelle::Termin& t) { return t.id == *termin; });
      if (it != app.termine.end()) app.einwilligung_zeigen(it->id, std::nullopt);
      return;
    }
    default:
      return;
  }
}

}  // namespace

HICON symbol(WORD id, int groesse) {
  HANDLE h = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_ICON, groesse, groesse, LR_DEFAULTCOLOR);
  if (h) return static_cast<HICON>(h);
  return LoadIconW(nullptr, IDI_APPLICATION);
}

void oeffnen(std::string_view ziel) {
  const auto protokoll = kern::protokoll::datei();
  const bool ist_protokoll = protokoll && ziel == kern::utf8::aus_pfad(*protokoll);
  if (!kern::portal::webadresse(ziel) && !ist_protokoll) {
    kern::protokoll::schreibe(fmt::format("Nicht geöffnet, keine Web-Adresse: {}", kern::utf8::anfang(ziel, 200)));
    return;
  }
  ShellExecuteW(nullptr, L"open", text::breit(ziel).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void kopieren(HWND besitzer, std::string_view inhalt) {
  const std::wstring breit = text::breit(inhalt);
  if (!OpenClipboard(besitzer)) return;
  EmptyClipboard();
  const std::size_t bytes = (breit.size() + 1) * sizeof(wchar_t);
  if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
    if (void* ziel = GlobalLock(block)) {
      std::memcpy(ziel, breit.c_str(), bytes);
      GlobalUnlock(block);
      // The clipboard owns the block once it took it.
      if (!SetClipboardData(CF_UNICODETEXT, block)) GlobalFree(block);
    } else {
      GlobalFree(block);
    }
  }
  CloseClipboard();
}

kern::oberflaeche::Aufnahmelage App::aufnahmelage() const {
  using kern::oberflaeche::Aufnahmelage;
  if (const auto& r = laufend().rekorder) return rekorder::Rekorder::pausiert(r->sitzung()) ? Aufnahmelage::Pausiert : Aufnahmelage::Laeuft;
  return abschluss_laeuft ? Aufnahmelage::Abschluss : Aufnahmelage::Keine;
}

std::string App::statuszeile() const {
  kern::oberflaeche::Statuslage lage{aufnahmelage(), angemeldet(), 0};
  if (const auto& r = laufend().rekorder) {
    const double jetzt = uhr::jetzt();
    lage.aktiv_sekunden = r->sitzung()->aktiv_sekunden(jetzt);
    lage.aktiv_ms = r->sitzung()->aktiv_ms(jetzt);
  }
  return kern::oberflaeche::statuszeile(lage);
}

void App::symbol_setzen(bool hinzufuegen) {
  NOTIFYICONDATAW d = symboldaten(haupt_fenster, NIF_MESSAGE | NIF_ICON | NIF_TIP);
  d.uCallbackMessage = MELDUNG_SYMBOL;
  d.hIcon = aufnahme_laeuft() ? symbol_aufnahme : symbol_bereit;
  std::string warnung;
  if (const auto& r = laufend().rekorder) warnung = kern::spur::kurztexte(r->sitzung()->warnungen(uhr::jetzt()));
  feld_setzen(d.szTip, text::breit(kern::oberflaeche::tipp(statuszeile(), warnung)));
  tipp = d.szTip;
  Shell_NotifyIconW(hinzufuegen ? NIM_ADD : NIM_MODIFY, &d);
}

void App::hinweis(std::string_view titel, std::string_view inhalt) {
  hinweis_termin.reset();
  hinweis_neustart.reset();
  NOTIFYICONDATAW d = symboldaten(haupt_fenster, NIF_INFO);
  // Titles, names and reasons from outside may hold control and direction-override characters.
  feld_setzen(d.szInfo, text::breit(kern::utf8::anzeigetext(inhalt)));
  feld_setzen(d.szInfoTitle, text::breit(kern::utf8::anzeigetext(titel)));
  d.dwInfoFlags = NIIF_USER | NIIF_LARGE_ICON;
  d.hBalloonIcon = symbol_bereit;
  d.uTimeout = 0;
  Shell_NotifyIconW(NIM_MODIFY, &d);
}

void App::form_zu(HWND fenster) {
  if (!fenster) return;
  if (fenster == anmelde_fenster) {
    anmelde_fenster = nullptr;
    geraetecode.reset();
    if (auto abbruch = std::exchange(anmeldung_abbruch, nullptr)) abbruch->store(true);
  } else if (fenster == einwilligung_fenster) {
    einwilligung_fenster = nullptr;
    fortsetzen_id.reset();
    // An answer still on its way no longer has its dialog.
    fortsetzung_anfrage = 0;
    einwilligung_termin.reset();
  } else if (fenster == notiz_fenster) {
    notiz_fenster = nullptr;
  } else if (fenster == einstellungen_fenster) {
    einstellungen_fenster = nullptr;
  }
  DestroyWindow(fenster);
}

void App::menue_zeigen() {
  HMENU menue = menue_bauen();
  POINT punkt{};
  GetCursorPos(&punkt);
  // Without the foreground the menu would not close on a click elsewhere.
  SetForegroundWindow(haupt_fenster);
  const auto nummer = static_cast<std::uint32_t>(TrackPopupMenu(menue, TPM_RETURNCMD | TPM_BOTTOMALIGN | TPM_RIGHTBUTTON,
                                                                punkt.x, punkt.y, 0, haupt_fenster, nullptr));
  DestroyMenu(menue);
  PostMessageW(haupt_fenster, WM_NULL, 0, 0);
  if (nummer != 0) befehl(nummer);
}

void App::takt() {
  stillstand_pruefen();
  nachrichten();
  termine_holen(false);
  terminbeginn_pruefen();
  warnungen_melden();
  symbol_setzen(false);
  portal_kopf();
}

LRESULT CALLBACK haupt_proc(HWND fenster, UINT meldung, WPARAM w, LPARAM l) {
  switch (meldung) {
    case WM_DESTROY: {
      NOTIFYICONDATAW d = symboldaten(fenster, 0);
      Shell_NotifyIconW(NIM_DELETE, &d);
      HAUPT.store(nullptr);
      PostQuitMessage(0);
      return 0;
    }
    case WM_CLOSE: {
      if (zelle().geliehen) {
        // Busy in a modal loop further up: ask again shortly rather than lose the request or close
        // the window under a running recording.
        SetTimer(fenster, SCHLIESSEN_SPAETER, SCHLIESSEN_SPAETER_MS, nullptr);
        return 0;
      }
      bool aufgehalten = false;
      mit_app([&](App& app) {
        if (!app.gesperrt()) return;
        aufgehalten = true;
        kern::protokoll::schreibe("Schließen angefordert, Aufnahme wird vorher abgeschlossen");
        app.beenden_nach_abschluss = true;
        app.aufnahme_beenden();
      });
      if (aufgehalten) return 0;
      break;
    }
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_POWERBROADCAST:
      if (w == PBT_APMSUSPEND) energiesparen();
      if (w == PBT_APMRESUMEAUTOMATIC || w == PBT_APMRESUMESUSPEND) aufgewacht(fenster);
      return TRUE;
    case WM_ENDSESSION:
      if (!w) return 0;
      // The Restart Manager of an installation or update asks this way, and then waits for the
      // process to end by itself: the session goes on.
      if (l & ENDSESSION_CLOSEAPP) kern::protokoll::schreibe("Beenden für eine Installation oder ein Update");
      sitzungsende();
      if (l & ENDSESSION_CLOSEAPP) DestroyWindow(fenster);
      return 0;
    case WM_TIMER:
      if (w == DOPPELKLICK) {
        KillTimer(fenster, DOPPELKLICK);
        mit_app([](App& app) { app.menue_zeigen(); });
      } else if (w == SCHLIESSEN_SPAETER) {
        KillTimer(fenster, SCHLIESSEN_SPAETER);
        PostMessageW(fenster, WM_CLOSE, 0, 0);
      } else if (w == NOCHMAL_SPAETER) {
        KillTimer(fenster, NOCHMAL_SPAETER);
        for (const MSG& m : std::exchange(spaeter(), {})) PostMessageW(m.hwnd, m.message, m.wParam, m.lParam);
      } else {
        mit_app([](App& app) { app.takt(); });
      }
      return 0;
    case MELDUNG_SYMBOL:
      mit_app([&](App& app) { symbolereignis(app, l); });
      return 0;
    case MELDUNG_NACHRICHTEN:
      mit_app([](App& app) { app.nachrichten(); });
      return 0;
    case MELDUNG_FORMULAR:
      oder_spaeter(fenster, meldung, w, l,
                   [&](App& app) { app.formular_befehl(reinterpret_cast<HWND>(l), LOWORD(w), HIWORD(w)); });
      return 0;
    case MELDUNG_FORMULAR_ZU:
      oder_spaeter(fenster, meldung, w, l, [&](App& app) { app.form_zu(reinterpret_cast<HWND>(l)); });
      return 0;
    case MELDUNG_LEISTE_BEFEHL:
      oder_spaeter(fenster, meldung, w, l,
                   [&](App& app) { app.befehl(w == 0 ? kern::oberflaeche::PAUSE : kern::oberflaeche::BEENDEN); });
      return 0;
    case MELDUNG_LEISTE_ORT:
      oder_spaeter(fenster, meldung, w, l, [&](App& app) {
        app.einstellungen.leiste_ort =
            kern::einstellungen::LeisteOrt{static_cast<std::int32_t>(w), static_cast<std::int32_t>(l)};
        app.einstellungen.sichern();
      });
      return 0;
    case MELDUNG_AUFTRAG:
      oder_spaeter(fenster, meldung, w, l, [&](App& app) { auftrag(app, w); });
      return 0;
    default:
      break;
  }
  // Explorer started again: the icon is added anew (later, when the shell is busy meanwhile).
  if (meldung != 0 && meldung == TASKBAR_MELDUNG.load()) {
    oder_spaeter(fenster, meldung, w, l, [](App& app) { app.symbol_setzen(true); });
    return 0;
  }
  return DefWindowProcW(fenster, meldung, w, l);
}

}  // namespace win::app
