#include "win/leiste/leiste.hpp"

#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "kern/leiste/anzeige.hpp"
#include "kern/leiste/geometrie.hpp"
#include "kern/texte.hpp"
#include "tests/gemeinsam/warten.hpp"
#include "tests/win/aufnahme.hpp"
#include "tests/win/leiste/fenster.hpp"
#include "tests/win/tonserver.hpp"
#include "win/app/app.hpp"
#include "win/gemeinsam/faeden.hpp"
#include "win/rekorder.hpp"
#include "win/thema.hpp"
#include "win/uhr.hpp"

namespace win::leiste {
namespace {

using kern::leiste::farben;
using kern::leiste::masse;
using kern::texte::Sprache;

class Leiste : public test::Aufnahme {
 protected:
  void SetUp() override {
    test::Aufnahme::SetUp();
    // An ASSERT inside aufbauen leaves only aufbauen; without this wrapper SetUp would carry on
    // with no main window.
    ASSERT_NO_FATAL_FAILURE(schreibtisch.aufbauen());
    sitzung = sitzung_bauen();
  }
  // The bar goes first, as it posts to the main window and shares the session; then the window,
  // then the session. The session is null if SetUp stopped early, hence the check.
  void TearDown() override {
    verbergen();
    schreibtisch.abbauen();
    if (sitzung) sitzung->beenden(uhr::jetzt());
    test::Aufnahme::TearDown();
  }

  // Null while no bar is shown, so tests assert on it before they use the handle.
  HWND leiste() const { return LEISTE ? LEISTE->fenster : nullptr; }

  RECT rahmen() const {
    RECT r{};
    GetWindowRect(leiste(), &r);
    return r;
  }
  // Cursor positions and WM_NCHITTEST are in screen coordinates, while the tests name points in
  // the bar's client area.
  POINT am_bildschirm(int x, int y) const {
    POINT p{x, y};
    ClientToScreen(leiste(), &p);
    return p;
  }
  // Returns the hit-test code of a client point: HTCLIENT for the parts the bar handles itself,
  // HTCAPTION for those by which the system drags it.
  LRESULT treffer(int x, int y) const {
    const POINT p = am_bildschirm(x, y);
    return SendMessageW(leiste(), WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
  }

  // A tick has read the recording: the title shows the running time.
  bool tick_gelaufen() {
    // Gives up with false after the ten seconds that bis_gepumpt allows by default.
    return test::fenster::bis_gepumpt([&] { return test::fenster::titel(leiste()).starts_with(L"Tandorel: "); });
  }

  test::fenster::Schreibtisch schreibtisch;
  std::shared_ptr<kern::spur::Sitzung> sitzung;
};

TEST_F(Leiste, ObenMittigOhneDenFokusZuNehmen) {
  const std::vector<kern::leiste::Bildschirm> alle = bildschirme();
  ASSERT_FALSE(alle.empty());
  const auto primaer = std::ranges::find_if(alle, &kern::leiste::Bildschirm::primaer);
  ASSERT_NE(primaer, alle.end());
  // The sizes and points written out in these tests, such as 244 by 40, hold at 96 DPI, where one
  // unit is one pixel.
  EXPECT_EQ(primaer->dpi, 96u);
  const kern::leiste::Rechteck& w = primaer->arbeitsbereich;
  // The private X display is 1280 x 800; Wine keeps no taskbar on it.
  EXPECT_EQ(w.rechts - w.links, 1280);

  zeigen(schreibtisch.haupt, sitzung, std::nullopt, true);
  ASSERT_NE(leiste(), nullptr);
  const RECT r = rahmen();
  // Without a stored place the bar is centred: on 1280 pixels that leaves (1280 - 244) / 2 = 518
  // to its left, and 12 pixels above it.
  EXPECT_EQ(r.left, w.links + (w.rechts - w.links - 244) / 2);
  EXPECT_EQ(r.top, w.oben + 12);
  EXPECT_EQ(r.right - r.left, 244);
  EXPECT_EQ(r.bottom - r.top, 40);
  EXPECT_TRUE(IsWindowVisible(leiste()));
  const LONG_PTR stil = GetWindowLongPtrW(leiste(), GWL_EXSTYLE);
  // The mask picks out the three styles that matter here, and all three must be set; other bits
  // are ignored.
  EXPECT_EQ(stil & (WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST),
            WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
  EXPECT_EQ(test::fenster::klasse(leiste()), L"TandorelLeiste");

  // Several ticks later the meeting window still has the focus.
  ASSERT_TRUE(tick_gelaufen());
  test::fenster::pumpen_fuer(std::chrono::milliseconds(300));
  // The foreground window is a matter of the whole desktop, while the active and the focused
  // window belong to this thread's message queue. A bar that took over just one of them would be
  // caught.
  EXPECT_EQ(GetForegroundWindow(), schreibtisch.besprechung);
  EXPECT_EQ(GetActiveWindow(), schreibtisch.besprechung);
  EXPECT_EQ(GetFocus(), schreibtisch.besprechung);
}

TEST_F(Leiste, GespeicherterOrtNurAufEinemBildschirm) {
  const kern::leiste::Rechteck w = bildschirme().front().arbeitsbereich;
  struct Fall {
    const char* was;
    kern::einstellungen::LeisteOrt ort;
    POINT erwartet;
  };
  // A stored place is used as it is while it lies on a screen. At x = 5000 it is far beyond the
  // 1280 pixels of the display, so the bar goes back to the centred default instead of staying out
  // of sight.
  const Fall faelle[] = {
      {"on the screen", {40, 500}, {40, 500}},
      {"on a monitor that is gone", {5'000, 300}, {w.links + (w.rechts - w.links - 244) / 2, w.oben + 12}},
  };
  for (const Fall& f : faelle) {
    zeigen(schreibtisch.haupt, sitzung, f.ort, false);
    ASSERT_NE(leiste(), nullptr) << f.was;
    EXPECT_EQ(rahmen().left, f.erwartet.x) << f.was;
    EXPECT_EQ(rahmen().top, f.erwartet.y) << f.was;
    // A bar that is still shown keeps its place when zeigen is called again, so the next case
    // needs a new one.
    verbergen();
  }
}

// Real clicks through the system's input: the button zones post their commands, the meter
// nothing (a press there without a move is no drag either), and the meeting window keeps the
// focus all along.
TEST_F(Leiste, KlicksAufDieKnoepfe) {
  zeigen(schreibtisch.haupt, sitzung, std::nullopt, true);
  ASSERT_TRUE(tick_gelaufen());
  struct Fall {
    const char* was;
    POINT client;
    std::vector<WPARAM> befehle;
  };
  const Fall faelle[] = {
      {"the stop square", {220, 20}, {BEFEHL_STOPP}},
      {"the edge of the stop zone", {233, 33}, {BEFEHL_STOPP}},
      {"the pause bars", {190, 20}, {BEFEHL_PAUSE}},
      {"the edge of the pause zone", {176, 6}, {BEFEHL_PAUSE}},
      {"the meter", {60, 20}, {}},
      {"between the buttons", {205, 20}, {}},
  };
  for (const Fall& f : faelle) {
    // Starts each case with an empty list, so a command can only come from the click that follows.
    schreibtisch.posten.clear();
    const RECT vorher = rahmen();
    test::fenster::klicken(am_bildschirm(f.client.x, f.client.y));
    if (!f.befehle.empty()) {
      // Waits only where a command is due. The fixed 200 ms afterwards serve every case: they
      // would reveal a second command, or one from a spot that should give none.
      ASSERT_TRUE(test::fenster::bis_gepumpt([&] { return !schreibtisch.befehle().empty(); })) << f.was;
    }
    test::fenster::pumpen_fuer(std::chrono::milliseconds(200));
    EXPECT_EQ(schreibtisch.befehle(), f.befehle) << f.was;
    EXPECT_TRUE(schreibtisch.orte().empty()) << f.was;
    EXPECT_EQ(rahmen().left, vorher.left) << f.was;
    EXPECT_EQ(GetForegroundWindow(), schreibtisch.besprechung) << f.was;
  }
}

TEST_F(Leiste, ZonenFuerMausUndZeiger) {
  zeigen(schreibtisch.haupt, sitzung, std::nullopt, true);
  ASSERT_NE(leiste(), nullptr);
  EXPECT_EQ(treffer(190, 20), HTCLIENT);
  EXPECT_EQ(treffer(220, 20), HTCLIENT);
  // The meter, the time, the icon and the gap between the buttons drag the bar.
  EXPECT_EQ(treffer(60, 20), HTCAPTION);
  EXPECT_EQ(treffer(140, 20), HTCAPTION);
  EXPECT_EQ(treffer(20, 20), HTCAPTION);
  EXPECT_EQ(treffer(205, 20), HTCAPTION);
  // MA_NOACTIVATE lets the click through to the bar without making it the active window, so the
  // meeting keeps the keyboard.
  EXPECT_EQ(SendMessageW(leiste(), WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(leiste()), MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)),
            MA_NOACTIVATE);
  // A click that lands outside both zones after all (the mouse left a button while held) does nothing.
  SendMessageW(leiste(), WM_LBUTTONUP, 0, MAKELPARAM(140, 20));
  // Commands reach the main window as posted messages, so the queue has to be handled before an
  // empty list proves anything.
  test::fenster::pumpen_fuer(std::chrono::milliseconds(100));
  EXPECT_TRUE(schreibtisch.befehle().empty());
}

TEST_F(Leiste, ZiehenMerktDenOrt) {
  zeigen(schreibtisch.haupt, sitzung, kern::einstellungen::LeisteOrt{300, 200}, true);
  ASSERT_TRUE(tick_gelaufen());
  // Grabbed on the meter, moved by (150, 120).
  ASSERT_NO_FATAL_FAILURE(test::fenster::ziehen(leiste(), am_bildschirm(60, 20), {150, 120}));
  ASSERT_TRUE(test::fenster::bis_gepumpt([&] { return !schreibtisch.orte().empty(); }));
  const RECT r = rahmen();
  // 300 + 150 and 200 + 120, with a pixel of tolerance because absolute mouse positions are
  // rounded.
  EXPECT_NEAR(r.left, 450, 1);
  EXPECT_NEAR(r.top, 320, 1);
  test::fenster::pumpen_fuer(std::chrono::milliseconds(100));
  // Exactly one place for the whole drag and not one per step, and it must match the window to the
  // pixel, since this is what gets stored.
  EXPECT_EQ(schreibtisch.orte(), (std::vector{std::make_pair(r.left, r.top)}));
  EXPECT_TRUE(schreibtisch.befehle().empty());
  // The mouse is free again after the drag; a capture left behind would keep later clicks from
  // other windows of this thread.
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(GetForegroundWindow(), schreibtisch.besprechung);
}

TEST_F(Leiste, OrtMitVorzeichen) {
  zeigen(schreibtisch.haupt, sitzung, std::nullopt, true);
  ASSERT_NE(leiste(), nullptr);
  // A bar dragged onto a monitor left of or above the primary has negative edges.
  SetWindowPos(leiste(), nullptr, -120, -30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Sent by hand, this stands for the end of a drag, which is when the bar reports its place.
  SendMessageW(leiste(), WM_EXITSIZEMOVE, 0, 0);
  ASSERT_TRUE(test::fenster::bis_gepumpt([&] { return !schreibtisch.orte().empty(); }));
  // The coordinates travel as message parameters and are read back as signed 32-bit numbers. If
  // the sign were lost on the way, -120 would arrive as a huge or a wrong positive place.
  EXPECT_EQ(schreibtisch.orte().back(), std::make_pair(LONG{-120}, LONG{-30}));
}

// Leiste already derives from the test class, so only the parameter interface is added;
// TestWithParam would bring in a second test base.
class LeisteSprache : public Leiste, public ::testing::WithParamInterface<Sprache> {};

TEST_P(LeisteSprache, PauseZeigtFortsetzenUndGraueSaeulen) {
  // Set before the bar is shown, as the tooltips are checked right after zeigen.
  kern::texte::SPRACHE = GetParam();
  const bool de = GetParam() == Sprache::De;
  zeigen(schreibtisch.haupt, sitzung, std::nullopt, false);
  ASSERT_NE(leiste(), nullptr);
  const kern::leiste::Farben f = farben(false);
  EXPECT_EQ(test::fenster::tipptext(LEISTE->tipps, leiste(), TIPP_PAUSE), L"Pause");
  EXPECT_EQ(test::fenster::tipptext(LEISTE->tipps, leiste(), TIPP_STOPP), de ? L"Aufnahme beenden" : L"Stop recording");

  // A loud microphone: the newest column stands tall in the text colour.
  const std::vector<std::int16_t> laut(480, 32'767);
  sitzung->platzieren(kern::spur::Spur::Mic, laut, uhr::jetzt(), 0);
  // Index 15 is the newest of the levels. The wait ends as soon as a tick has taken the loud
  // packet in, before it moves on to older columns.
  ASSERT_TRUE(test::fenster::bis_gepumpt([&] { return LEISTE->stand.verlauf.werte()[15].mic > 0.9f; }));
  {
    const test::fenster::Bild bild(leiste());
    // The microphone part grows upwards from the centre line near y = 20, so a pixel at y = 12 is
    // coloured only when the column is tall.
    EXPECT_EQ(bild.pixel(96, 12), test::fenster::farbe(f.vordergrund));
    // Between the pause bars.
    EXPECT_EQ(bild.pixel(190, 20), test::fenster::farbe(f.hintergrund));
  }

  sitzung->pausieren(uhr::jetzt());
  const std::wstring pausiert = de ? L"Tandorel: Pausiert, " : L"Tandorel: Paused, ";
  // The bar learns of the pause from the session at its next tick, so the tooltip and the picture
  // are checked only after the title has changed.
  ASSERT_TRUE(test::fenster::bis_gepumpt([&] { return test::fenster::titel(leiste()).starts_with(pausiert); }))
      << text::schmal(test::fenster::titel(leiste()));
  EXPECT_EQ(test::fenster::tipptext(LEISTE->tipps, leiste(), TIPP_PAUSE), de ? L"Fortsetzen" : L"Resume");
  {
    const test::fenster::Bild bild(leiste());
    // Flat grey columns: the loud one too, and its microphone part in grey.
    EXPECT_EQ(bild.pixel(96, 19), test::fenster::farbe(f.grau));
    // The same point that was coloured before the pause is background now: the loud column has
    // shrunk to a stub.
    EXPECT_EQ(bild.pixel(96, 12), test::fenster::farbe(f.hintergrund));
    EXPECT_EQ(bild.pixel(36, 20), test::fenster::farbe(f.grau));
    // The resume triangle covers the gap between the pause bars.
    EXPECT_EQ(bild.pixel(190, 20), test::fenster::farbe(f.vordergrund));
  }
  if (de) test::fenster::bildschirmfoto(leiste(), "leiste-pausiert.png");
  // The title stands still with the time.
  const std::wstring eingefroren = test::fenster::titel(leiste());
  // 1.2 seconds would carry a running clock over at least one full second, so an unchanged title
  // means that it stands still.
  test::fenster::pumpen_fuer(std::chrono::milliseconds(1'200));
  EXPECT_EQ(test::fenster::titel(leiste()), eingefroren);

  sitzung->fortsetzen(uhr::jetzt());
  // Waits on the tooltip because Pause reads the same in both languages.
  ASSERT_TRUE(test::fenster::bis_gepumpt(
      [&] { return test::fenster::tipptext(LEISTE->tipps, leiste(), TIPP_PAUSE) == L"Pause"; }));
  EXPECT_FALSE(test::fenster::titel(leiste()).starts_with(pausiert));
  const test::fenster::Bild bild(leiste());
  EXPECT_EQ(bild.pixel(190, 20), test::fenster::farbe(f.hintergrund));
}

INSTANTIATE_TEST_SUITE_P(BeideSprachen, LeisteSprache, ::testing::Values(Sprache::De, Sprache::En),
                         [](const auto& info) { return std::string(kern::texte::name(info.param)); });

TEST_F(Leiste, HellUndDunkel) {
  for (const bool hell : {true, false}) {
    zeigen(schreibtisch.haupt, sitzung, std::nullopt, hell);
    ASSERT_NE(leiste(), nullptr);
    ASSERT_TRUE(tick_gelaufen());
    const kern::leiste::Farben f = farben(hell);
    const test::fenster::Bild bild(leiste());
    // One pixel each for the bare background near the corner, the stop square and the left pause
    // bar; the gap beside that bar lies at x = 190.
    EXPECT_EQ(bild.pixel(2, 2), test::fenster::farbe(f.hintergrund)) << hell;
    EXPECT_EQ(bild.pixel(220, 20), test::fenster::farbe(f.vordergrund)) << hell;
    EXPECT_EQ(bild.pixel(186, 20), test::fenster::farbe(f.vordergrund)) << hell;
    // The idle meter: a one-pixel stub each way from the centre line.
    EXPECT_EQ(bild.pixel(36, 19), test::fenster::farbe(f.vordergrund)) << hell;
    EXPECT_EQ(bild.pixel(36, 20), test::fenster::farbe(f.grau)) << hell;
    EXPECT_EQ(bild.pixel(36, 18), test::fenster::farbe(f.hintergrund)) << hell;
    test::fenster::bildschirmfoto(leiste(), hell ? "leiste-hell.png" : "leiste-dunkel.png");
    // The look is fixed when the bar is created, so the dark round needs a new window.
    verbergen();
  }
}

TEST_F(Leiste, DpiWechselVergroessertUndRichtetDieZonenAus) {
  zeigen(schreibtisch.haupt, sitzung, kern::einstellungen::LeisteOrt{200, 100}, true);
  ASSERT_NE(leiste(), nullptr);
  // At 96 DPI this point is on the stop square; at 144 DPI it lies between meter and time.
  EXPECT_EQ(treffer(220, 20), HTCLIENT);

  // The rectangle Windows proposes along with a DPI change. 144 is one and a half times 96, so 244
  // by 40 becomes 366 by 60. It also moves the corner to (210, 110), which shows that the bar
  // takes over the place as well as the size.
  RECT vorschlag{210, 110, 210 + 366, 110 + 60};
  SendMessageW(leiste(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&vorschlag));
  const RECT r = rahmen();
  EXPECT_EQ(r.left, 210);
  EXPECT_EQ(r.top, 110);
  EXPECT_EQ(r.right - r.left, 366);
  EXPECT_EQ(r.bottom - r.top, 60);
  EXPECT_EQ(LEISTE->masse.dpi, 144u);

  const kern::leiste::Masse m = masse(144);
  // The point that was on the stop square now drags the bar. The buttons are where scaling puts
  // them: 220 and 190 become 330 and 285, and y = 20 becomes 30.
  EXPECT_EQ(treffer(220, 20), HTCAPTION);
  EXPECT_EQ(treffer(330, 30), HTCLIENT);
  EXPECT_EQ(treffer(285, 30), HTCLIENT);
  // The tooltip control holds its own rectangle for each tool, so the new zones have to be passed
  // on to it as well; otherwise the tips would appear at the old places.
  EXPECT_EQ(test::fenster::tipprect(LEISTE->tipps, leiste(), TIPP_PAUSE), m.tipp_pause);
  EXPECT_EQ(test::fenster::tipprect(LEISTE->tipps, leiste(), TIPP_STOPP), m.tipp_stopp);
  EXPECT_EQ(test::fenster::tipptext(LEISTE->tipps, leiste(), TIPP_STOPP), L"Aufnahme beenden");

  // The drawings moved with the zones.
  const test::fenster::Bild bild(leiste());
  const kern::leiste::Farben f = farben(true);
  EXPECT_EQ(bild.pixel(330, 30), test::fenster::farbe(f.vordergrund));
  // Between the buttons.
  EXPECT_EQ(bild.pixel(307, 30), test::fenster::farbe(f.hintergrund));
  EXPECT_EQ(bild.breite(), 366);
}

// The warning mark stands in for the icon while something is wrong, with its cause as tooltip,
// and keeps a client area for it; it goes again when the cause does.
TEST_F(Leiste, WarnzeichenMitTipp) {
  zeigen(schreibtisch.haupt, sitzung, std::nullopt, false);
  ASSERT_NE(leiste(), nullptr);
  // The ticks of the recording would clear the warning at once.
  KillTimer(leiste(), TAKT);
  const kern::leiste::Farben f = farben(false);
  EXPECT_EQ(treffer(20, 20), HTCAPTION);
  // The tools for pause and stop; the one for the warning exists only while there is a warning.
  EXPECT_EQ(SendMessageW(LEISTE->tipps, TTM_GETTOOLCOUNT, 0, 0), 2);

  // Calls the tick's work directly with a made-up state, now that the timer is stopped, so nothing
  // overwrites the warning between the checks.
  takt({false, 0, 0, 5.0, "Mikrofon liefert nur Stille"});
  EXPECT_EQ(treffer(20, 20), HTCLIENT);
  EXPECT_EQ(test::fenster::tipptext(LEISTE->tipps, leiste(), TIPP_WARNUNG), L"Mikrofon liefert nur Stille");
  EXPECT_EQ(test::fenster::tipprect(LEISTE->tipps, leiste(), TIPP_WARNUNG), masse(96).tipp_warnung);
  {
    const test::fenster::Bild bild(leiste());
    // Inside the triangle, off the exclamation mark; and the mark itself.
    EXPECT_EQ(bild.pixel(15, 25), test::fenster::farbe(f.warnung));
    // The position of the stroke comes from the same geometry function, so only the triangle's own
    // pixel is written out as a number.
    const kern::leiste::Warnzeichen w = kern::leiste::warnzeichen(masse(96));
    EXPECT_EQ(bild.pixel(w.strich.links, w.strich.oben + 1), test::fenster::farbe(f.hintergrund));
  }
  test::fenster::bildschirmfoto(leiste(), "leiste-warnung.png");

  takt({false, 0, 0, 5.0, "Mikrofon fehlt\nSystemton fehlt"});
  EXPECT_EQ(test::fenster::tipptext(LEISTE->tipps, leiste(), TIPP_WARNUNG), L"Mikrofon fehlt\nSystemton fehlt");
  // A changed cause replaces the text of the existing tool. Were a new one added each time, the
  // count would rise to 4.
  EXPECT_EQ(SendMessageW(LEISTE->tipps, TTM_GETTOOLCOUNT, 0, 0), 3);

  takt({false, 0, 0, 5.0, ""});
  EXPECT_EQ(treffer(20, 20), HTCAPTION);
  EXPECT_EQ(SendMessageW(LEISTE->tipps, TTM_GETTOOLCOUNT, 0, 0), 2);
  const test::fenster::Bild bild(leiste());
  EXPECT_NE(bild.pixel(15, 25), test::fenster::farbe(f.warnung));
}

TEST_F(Leiste, ZweitesZeigenBehaeltDasFensterUndVerbergenGibtAllesFrei) {
  zeigen(schreibtisch.haupt, sitzung, std::nullopt, true);
  ASSERT_NE(leiste(), nullptr);
  // The handles are kept because LEISTE is empty after hiding, and only they can show that both
  // windows were destroyed.
  const HWND erstes = leiste();
  const HWND tipps = LEISTE->tipps;
  const std::vector<std::int16_t> laut(480, 32'767);
  sitzung->platzieren(kern::spur::Spur::Mic, laut, uhr::jetzt(), 0);
  ASSERT_TRUE(test::fenster::bis_gepumpt([&] { return LEISTE->stand.verlauf.werte()[15].mic > 0.9f; }));

  auto zweite = sitzung_bauen();
  // A place and a look unlike those of the shown bar, so that taking over either of them would be
  // noticed.
  zeigen(schreibtisch.haupt, zweite, kern::einstellungen::LeisteOrt{10, 10}, false);
  EXPECT_EQ(leiste(), erstes);
  EXPECT_EQ(LEISTE->sitzung, zweite);
  // Look and place stay those of the shown bar.
  EXPECT_TRUE(LEISTE->hell);
  EXPECT_NE(rahmen().left, 10);
  // The loud level of the first session must not linger in the meter of the second.
  for (const kern::leiste::Pegelpaar& p : LEISTE->stand.verlauf.werte()) EXPECT_EQ(p, (kern::leiste::Pegelpaar{}));
  // Only the fixture still holds the first session. A reference left in the bar would keep a
  // finished recording alive.
  EXPECT_EQ(sitzung.use_count(), 1);

  verbergen();
  EXPECT_FALSE(LEISTE.has_value());
  EXPECT_FALSE(IsWindow(erstes));
  EXPECT_FALSE(IsWindow(tipps));
  EXPECT_EQ(zweite.use_count(), 1);
  // Hiding twice is harmless, and so is a tick while hidden.
  verbergen();
  takt({});
  // TearDown ends only the fixture's session, so this one has to be ended here.
  zweite->beenden(uhr::jetzt());
}

TEST_F(Leiste, BefehleGehenAnDasZuletztGenannteHauptfenster) {
  zeigen(schreibtisch.haupt, sitzung, std::nullopt, true);
  // Has a main window of its own but shares the meeting window, which is created once for the
  // whole run.
  test::fenster::Schreibtisch anderer;
  ASSERT_NO_FATAL_FAILURE(anderer.aufbauen());
  zeigen(anderer.haupt, sitzung, std::nullopt, true);
  // Letting go of the button over the stop zone is enough to send the command; it must go to the
  // window named last.
  SendMessageW(leiste(), WM_LBUTTONUP, 0, MAKELPARAM(220, 20));
  ASSERT_TRUE(test::fenster::bis_gepumpt([&] { return !anderer.befehle().empty(); }));
  EXPECT_TRUE(schreibtisch.befehle().empty());
  // The bar must be gone before the main window it posts to is destroyed.
  verbergen();
  anderer.abbauen();
}

// The shell's side: the running recording's `Sitzung`, the stored position and the apps' look.
class LeisteDerApp : public Leiste {
 protected:
  void SetUp() override {
    Leiste::SetUp();
    // The second argument replaces the start of the threads: each one gets a function that returns
    // at once, so the recorder exists without any sound being captured.
    auto r = rekorder::Rekorder::mit(sitzung, [](std::wstring name, std::function<void()>) {
      // No capture: the bar only reads the `Sitzung`.
      return faeden::starten(std::move(name), [] {});
    });
    ASSERT_TRUE(r) << r.error();
    rekorder_ = std::move(*r);
    // The test changes a setting of the user's account, so the earlier value is kept for TearDown.
    thema_vorher_ = thema_lesen();
  }
  void TearDown() override {
    // A test that runs to its end has moved the recorder back into rekorder_, to be ended properly
    // below. After an early stop it may still be here and has to go, since this state outlives the
    // test.
    app::laufend().rekorder.reset();
    if (rekorder_) (void)rekorder::Rekorder::beenden(std::move(*rekorder_));
    thema_schreiben(thema_vorher_);
    Leiste::TearDown();
  }

  static constexpr const wchar_t* PERSONALISIERUNG = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
  // Nothing comes back when the value is missing or is not a DWORD, so that a missing setting can
  // be told from 0.
  static std::optional<DWORD> thema_lesen() {
    DWORD wert = 0;
    DWORD groesse = sizeof(wert);
    if (RegGetValueW(HKEY_CURRENT_USER, PERSONALISIERUNG, L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &wert,
                     &groesse) != ERROR_SUCCESS)
      return std::nullopt;
    return wert;
  }
  // Without a value the entry is deleted: a setting that was absent before the test is absent
  // again, instead of being left as 0 or 1.
  static void thema_schreiben(std::optional<DWORD> wert) {
    if (!wert) {
      RegDeleteKeyValueW(HKEY_CURRENT_USER, PERSONALISIERUNG, L"AppsUseLightTheme");
      return;
    }
    RegSetKeyValueW(HKEY_CURRENT_USER, PERSONALISIERUNG, L"AppsUseLightTheme", REG_DWORD, &*wert, sizeof(*wert));
  }

  std::optional<rekorder::Rekorder> rekorder_;
  std::optional<DWORD> thema_vorher_;
};

TEST_F(LeisteDerApp, ZeigtDieLaufendeAufnahmeAmGespeichertenOrt) {
  app::App app;
  app.haupt_fenster = schreibtisch.haupt;
  app.einstellungen.leiste_ort = kern::einstellungen::LeisteOrt{60, 420};

  // Without a recording there is nothing to show.
  app.leiste_zeigen();
  EXPECT_FALSE(LEISTE.has_value());

  app::laufend().rekorder = std::move(rekorder_);
  // Moving from an optional leaves it filled with a hollow object. Without this reset TearDown
  // would try to end that one if the test stopped early.
  rekorder_.reset();
  for (const DWORD hell : {DWORD{1}, DWORD{0}}) {
    // Written before each showing, because the app reads the setting when it creates the bar.
    thema_schreiben(hell);
    app.leiste_zeigen();
    ASSERT_NE(leiste(), nullptr);
    EXPECT_EQ(LEISTE->sitzung, sitzung);
    EXPECT_EQ(LEISTE->hell, hell == 1);
    EXPECT_EQ(rahmen().left, 60);
    EXPECT_EQ(rahmen().top, 420);
    EXPECT_EQ(HAUPTFENSTER.load(), schreibtisch.haupt);
    app.leiste_verbergen();
    EXPECT_FALSE(LEISTE.has_value());
  }
  // Hands the recorder back so that TearDown can end it.
  rekorder_ = std::move(app::laufend().rekorder);
}

// A window whose WM_NCCREATE gets FALSE is not created, and CreateWindowEx returns null.
LRESULT CALLBACK nie_angelegt(HWND f, UINT m, WPARAM w, LPARAM l) {
  return m == WM_NCCREATE ? FALSE : DefWindowProcW(f, m, w, l);
}

// A bar that cannot be created is logged and left out; the recording goes on as before, and the
// next showing tries again.
TEST_F(LeisteDerApp, OhneFensterLaeuftDieAufnahmeOhneLeiste) {
  app::App app;
  app.haupt_fenster = schreibtisch.haupt;
  app::laufend().rekorder = std::move(rekorder_);
  rekorder_.reset();

  // The bar's class stands for one whose windows refuse to be created.
  UnregisterClassW(KLASSE, GetModuleHandleW(nullptr));
  WNDCLASSW klasse{};
  klasse.lpfnWndProc = nie_angelegt;
  klasse.hInstance = GetModuleHandleW(nullptr);
  klasse.lpszClassName = KLASSE;
  // Registration fails while the bar's own class is still there, so this also confirms that it was
  // removed and the refusing one took its name.
  ASSERT_TRUE(RegisterClassW(&klasse));
  app.leiste_zeigen();
  // Frees the name again, so that the next showing can register the real class; otherwise it would
  // meet the refusing window procedure once more.
  UnregisterClassW(KLASSE, GetModuleHandleW(nullptr));

  EXPECT_FALSE(LEISTE.has_value());
  EXPECT_EQ(zeilen_mit("Schwebende Leiste ließ sich nicht anlegen"), 1u);
  EXPECT_TRUE(app.aufnahme_laeuft());
  EXPECT_EQ(app::laufend().rekorder->sitzung(), sitzung);
  // Hiding a bar that never came into being must do no harm, since the app does so at the end of a
  // recording all the same.
  app.leiste_verbergen();

  app.leiste_zeigen();
  EXPECT_NE(leiste(), nullptr);
  app.leiste_verbergen();
  rekorder_ = std::move(app::laufend().rekorder);
}

}  // namespace
}  // namespace win::leiste
