// The portal with a fake browser control from the stand-in runtime: how the window sets it up and
// carries out the rules on its events (navigations, new windows, permissions), the toolbar on a
// web view, minimising and closing.

#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>

#include <cstring>
#include <optional>
#include <string>

#include "kern/portal/fenster.hpp"
#include "tests/win/app/schale.hpp"
#include "tests/win/portal/probe.hpp"
#include "tests/win/portal/stellvertreter.hpp"
#include "tests/win/protokoll.hpp"
#include "tests/win/umgebung.hpp"
#include "win/app/app.hpp"
#include "win/gemeinsam/text.hpp"
#include "win/portal/portal.hpp"

namespace {

using namespace test::portal;
using test::pumpen_bis;

// The event arguments the runtime would pass; they live on the test's stack.
template <class I>
class Argumente : public I {
 public:
  explicit Argumente(std::wstring uri) : uri_(std::move(uri)) {}
  // Answers for IUnknown and the one interface I. For other ids the out pointer is nulled as COM
  // requires, so a caller can't go on to use a stale one.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** ziel) override {
    if (iid == __uuidof(IUnknown) || iid == __uuidof(I)) {
      *ziel = static_cast<I*>(this);
      return S_OK;
    }
    *ziel = nullptr;
    return E_NOINTERFACE;
  }
  // The counts are constant because the object sits on the stack and Release must not delete it. A
  // handler that kept the pointer beyond Invoke would be left with a dangling one.
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  // Hands out a fresh copy in COM task memory, which the caller frees with CoTaskMemFree. The size
  // includes the terminator: 20 characters need 21 * 2 = 42 bytes on Windows.
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    const std::size_t bytes = (uri_.size() + 1) * sizeof(wchar_t);
    *uri = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    std::memcpy(*uri, uri_.c_str(), bytes);
    return S_OK;
  }

 private:
  std::wstring uri_;
};

// Records only the handler's decision to cancel. The other members fail with E_NOTIMPL, so a rule
// that came to depend on one of them would get an error here.
class Navigation final : public Argumente<ICoreWebView2NavigationStartingEventArgs> {
 public:
  using Argumente::Argumente;
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_RequestHeaders(void**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL ja) override {
    abgebrochen = ja;
    return S_OK;
  }
  // Starts as FALSE, so a handler that never calls put_Cancel counts as letting the navigation
  // through.
  BOOL abgebrochen = FALSE;
};

class NeuesFenster final : public Argumente<ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  using Argumente::Argumente;
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL ja) override {
    erledigt = ja;
    return S_OK;
  }
  BOOL erledigt = FALSE;
};

// Carries origin and kind in and the handler's answer out. The state starts as DEFAULT, which is
// neither ALLOW nor DENY, so a request left unanswered fails either expectation.
class Recht final : public Argumente<ICoreWebView2PermissionRequestedEventArgs> {
 public:
  Recht(std::wstring uri, COREWEBVIEW2_PERMISSION_KIND art) : Argumente(std::move(uri)), art_(art) {}
  HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* art) override {
    *art = art_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_PERMISSION_STATE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE s) override {
    zustand = s;
    return S_OK;
  }
  COREWEBVIEW2_PERMISSION_STATE zustand = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;

 private:
  COREWEBVIEW2_PERMISSION_KIND art_;
};

class PortalBrowser : public test::Schale {
 protected:
  // The registration is checked before the shell is set up, so a skipped test opens no portal.
  void SetUp() override {
    if (!eintrag.frei()) GTEST_SKIP() << INSTALLIERT;
    test::Schale::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function; without this check the
    // portal would be opened on a half-built shell.
    if (HasFatalFailure()) return;
    mit([](auto& a) { a.portal_oeffnen(); });
    fenster = win::portal::fenster();
    ASSERT_TRUE(fenster);
    z = probezustand(ordner);
    ASSERT_TRUE(z);
    heim = app().einstellungen.server;
    // The start page arrives from the hand-over thread; nothing else is pumped after it.
    ASSERT_TRUE(pumpen_bis([&] { return z->navigiert > 0; }));
  }
  // GoogleTest calls this after a skip too, and the last test has already closed the portal, so
  // schliessen() must cope with nothing being open. The portal goes before the shell it belongs
  // to.
  void TearDown() override {
    win::portal::schliessen();
    test::Schale::TearDown();
  }

  // Hand-over results the handlers queued for the shell since the last call.
  std::vector<win::app::nachricht::Portal> ausgehend() {
    // Copying and clearing happen under one lock, so no message queued in between is lost. The
    // whole queue is emptied, including messages of other kinds, which are dropped unseen.
    std::vector<win::app::nachricht::Portal> liste;
    std::lock_guard lock(win::app::NACHRICHTEN.sperre);
    for (auto& n : win::app::NACHRICHTEN.schlange)
      if (auto* p = std::get_if<win::app::nachricht::Portal>(&n)) liste.push_back(*p);
    win::app::NACHRICHTEN.schlange.clear();
    return liste;
  }
  // Takes at most one job message off the main window's queue without waiting, so the handler must
  // have posted it before Invoke returned.
  std::optional<WPARAM> auftrag() {
    MSG m;
    if (!PeekMessageW(&m, win::app::HAUPT.load(), win::app::MELDUNG_AUFTRAG, win::app::MELDUNG_AUFTRAG, PM_REMOVE))
      return std::nullopt;
    return m.wParam;
  }
  // Calls the registered handler directly, so its decision is complete on return. TRUE means the
  // portal kept the page out of the web view.
  BOOL navigieren(const std::string& adresse) {
    Navigation n(win::text::breit(adresse));
    z->navigation->Invoke(z->web, &n);
    return n.abgebrochen;
  }
  // Centre of a button in client coordinates, packed as a mouse message expects: edges 10 and 50
  // give 30. The layout is fetched on each call, so it is the current one.
  LPARAM mitte(std::uint8_t nr) {
    const auto f = win::portal::knoepfe(*win::portal::P().portal)[nr].flaeche;
    return MAKELPARAM((f.links + f.rechts) / 2, (f.oben + f.unten) / 2);
  }

  // The order of these members matters: the registration uses the folder, and both it and the
  // environment variable are in place before SetUp opens the portal.
  const std::filesystem::path ordner = runtime_ordner(PROBE_VERSION, TANDOREL_WEBVIEW2_PROBE);
  Registriert eintrag{PROBE_VERSION, ordner};
  test::Umgebung art{L"TANDOREL_WEBVIEW2_PROBE", L"umgebung"};
  HWND fenster = nullptr;
  // Not owned here. It is still read after schliessen(), so the state has to outlive the window.
  Probezustand* z = nullptr;
  std::string heim;
};

TEST_F(PortalBrowser, RichtetDenBrowserEin) {
  EXPECT_EQ(z->entwickler, FALSE);
  EXPECT_EQ(z->statusleiste, FALSE);
  EXPECT_EQ(std::wstring(z->agent), std::wstring(PROBE_AGENT) + L" TandorelWindows");
  EXPECT_EQ(std::wstring(z->skript), win::portal::SKRIPT);
  // The other tests invoke these handlers without a null check, so a missing registration should
  // show up here first.
  EXPECT_TRUE(z->navigation && z->neues_fenster && z->recht && z->verlauf && z->fertig);
  EXPECT_GE(z->fokus, 1);
  RECT client{};
  GetClientRect(fenster, &client);
  EXPECT_EQ(z->grenzen.top, 44);
  EXPECT_EQ(z->grenzen.bottom, client.bottom);
  EXPECT_EQ(z->grenzen.right, client.right);
  // No account: the start page without a hand-over.
  EXPECT_EQ(win::text::schmal(z->adresse), heim + "/");
  EXPECT_TRUE(win::portal::knoepfe(*win::portal::P().portal)[kern::portal::NeuLaden].aktiv);
}

// One portal serves all the steps, and the sign-in state carries over from one navigation to the
// next, so their order is part of the test.
TEST_F(PortalBrowser, NavigationenNachDenRegeln) {
  EXPECT_FALSE(navigieren(heim + "/notizen/1"));
  EXPECT_TRUE(ausgehend().empty());

  EXPECT_TRUE(navigieren("https://example.org/a?b=1"));
  const auto draussen = ausgehend();
  ASSERT_EQ(draussen.size(), 1u);
  EXPECT_EQ(draussen[0].ziel, "https://example.org/a?b=1");
  EXPECT_TRUE(draussen[0].draussen);

  // Never to the shell: it would start whatever the scheme is registered to.
  EXPECT_TRUE(navigieren("ms-settings:privacy"));
  EXPECT_TRUE(ausgehend().empty());
  EXPECT_TRUE(test::zeile_mit(daten.pfad(), "Portal: Adresse mit Schema ms-settings verworfen"));

  // Cancelled like a foreign address, but it leads to a calendar job for the main window instead
  // of a hand-over result.
  EXPECT_TRUE(navigieren("https://accounts.google.com/o/oauth2"));
  EXPECT_EQ(auftrag(), win::app::AUFTRAG_KALENDER);
  EXPECT_TRUE(ausgehend().empty());

  // A Microsoft sign-in passes through other hosts until home is reached again.
  EXPECT_FALSE(navigieren("https://login.microsoftonline.com/common/oauth2"));
  EXPECT_FALSE(navigieren("https://idp.firma.example/saml"));
  EXPECT_FALSE(navigieren(heim + "/"));
  // The same address passed two lines earlier, during the sign-in. Reaching home ended that, so it
  // is now cancelled and handed out as the single queued result.
  EXPECT_TRUE(navigieren("https://idp.firma.example/saml"));
  EXPECT_EQ(ausgehend().size(), 1u);
}

TEST_F(PortalBrowser, NeueFensterUndRechte) {
  // The start page has already been counted, so the test compares against this baseline.
  const long vorher = z->navigiert;
  NeuesFenster hier(win::text::breit(heim + "/notizen/2"));
  z->neues_fenster->Invoke(z->web, &hier);
  // Expected in all three cases: an unhandled request would make the runtime open a window of its
  // own.
  EXPECT_TRUE(hier.erledigt);
  EXPECT_EQ(z->navigiert, vorher + 1);
  EXPECT_EQ(win::text::schmal(z->adresse), heim + "/notizen/2");

  NeuesFenster fremd(L"https://fremd.example/");
  z->neues_fenster->Invoke(z->web, &fremd);
  EXPECT_TRUE(fremd.erledigt);
  const auto draussen = ausgehend();
  ASSERT_EQ(draussen.size(), 1u);
  EXPECT_EQ(draussen[0].ziel, "https://fremd.example/");

  // Neither handed out nor loaded: the queue stays empty and the navigation count remains at the
  // one from the first case.
  NeuesFenster datei(L"file:///C:/Windows/notepad.exe");
  z->neues_fenster->Invoke(z->web, &datei);
  EXPECT_TRUE(datei.erledigt);
  EXPECT_TRUE(ausgehend().empty());
  EXPECT_EQ(z->navigiert, vorher + 1);

  // Permission needs the exact origin and the microphone: another scheme, port or host is denied,
  // and so is another kind of request from home itself.
  const struct {
    std::string ursprung;
    COREWEBVIEW2_PERMISSION_KIND art;
    COREWEBVIEW2_PERMISSION_STATE erwartet;
  } faelle[] = {
      {heim, COREWEBVIEW2_PERMISSION_KIND_MICROPHONE, COREWEBVIEW2_PERMISSION_STATE_ALLOW},
      {"http://app.tandorel.de", COREWEBVIEW2_PERMISSION_KIND_MICROPHONE, COREWEBVIEW2_PERMISSION_STATE_DENY},
      {heim + ":8443", COREWEBVIEW2_PERMISSION_KIND_MICROPHONE, COREWEBVIEW2_PERMISSION_STATE_DENY},
      {"https://fremd.example", COREWEBVIEW2_PERMISSION_KIND_MICROPHONE, COREWEBVIEW2_PERMISSION_STATE_DENY},
      {heim, static_cast<COREWEBVIEW2_PERMISSION_KIND>(2), COREWEBVIEW2_PERMISSION_STATE_DENY},  // camera
  };
  for (const auto& f : faelle) {
    Recht r(win::text::breit(f.ursprung), f.art);
    z->recht->Invoke(z->web, &r);
    EXPECT_EQ(r.zustand, f.erwartet) << f.ursprung << " " << f.art;
  }
}

TEST_F(PortalBrowser, LeisteFensterzustandUndSchliessen) {
  // Setting the flag alone changes nothing in the portal; the history event makes it ask the web
  // view again. The event's argument is null, so the handler can't rely on it.
  z->kann_zurueck = TRUE;
  z->verlauf->Invoke(z->web, nullptr);
  EXPECT_TRUE(win::portal::P().portal->zurueck);
  SendMessageW(fenster, WM_LBUTTONUP, 0, mitte(kern::portal::Zurueck));
  EXPECT_EQ(z->zurueck, 1);
  SendMessageW(fenster, WM_LBUTTONUP, 0, mitte(kern::portal::NeuLaden));
  EXPECT_EQ(z->neu_geladen, 1);
  // Forward stays disabled while the web view cannot go forward.
  SendMessageW(fenster, WM_LBUTTONUP, 0, mitte(kern::portal::Vor));
  EXPECT_EQ(z->zurueck, 1);

  // Only the message is sent and the window keeps its size, so visibility has to follow from
  // wParam.
  SendMessageW(fenster, WM_SIZE, SIZE_MINIMIZED, 0);
  EXPECT_EQ(z->sichtbar, FALSE);
  SendMessageW(fenster, WM_SIZE, SIZE_RESTORED, 0);
  EXPECT_EQ(z->sichtbar, TRUE);

  win::portal::schliessen();
  // Exactly one close, with the navigation handler released as well, so no event can reach a
  // portal that is gone.
  EXPECT_EQ(z->geschlossen, 1);
  EXPECT_FALSE(z->navigation);
  EXPECT_FALSE(app().portal_offen());
}

}  // namespace
