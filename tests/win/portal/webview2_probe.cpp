// A stand-in for the WebView2 Runtime's browser DLL, for the portal's loader under Wine (which has
// no runtime). It checks the arguments the portal passes and answers as TANDOREL_WEBVIEW2_PROBE
// says: "rueckruf" completes the creation with an error inside the call; "umgebung" completes it
// with a fake environment whose fake browser control records what the portal does with it
// (`Probezustand`); anything else fails the call itself. Built without the entry point
// (TANDOREL_OHNE_EINSTIEG), it is a DLL that lacks it.

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cwchar>
#include <string_view>

#include "tests/win/portal/probe.hpp"
#include "win/gemeinsam/com.hpp"
#include "win/portal/webview2.hpp"

namespace {
// Counts calls of the creation entry point. It is separate from `zustand`, so the reset before a
// new fake environment leaves it alone.
std::atomic<long> aufrufe{0};
// The one record shared by all the fake objects below. They write their results here instead of
// keeping them, so what was recorded outlives them. Its interface pointers are counted references
// and change through `halten`.
Probezustand zustand;

// N is deduced from the target array, so the copy is cut to fit: with N = 4, "abcdef" becomes
// "abc". A null source is stored as an empty string.
template <std::size_t N>
void kopieren(wchar_t (&ziel)[N], const wchar_t* quelle) {
  std::wcsncpy(ziel, quelle ? quelle : L"", N - 1);
  // `wcsncpy` writes no terminator when the source fills all N - 1 places.
  ziel[N - 1] = L'\0';
}

// Puts a counted reference into a slot that is null or already owns one; passing null empties it.
template <class T>
void halten(T*& fach, T* neu) {
  // AddRef comes before Release: if the slot already holds the same object with its last
  // reference, the other order would destroy it before it is stored again.
  if (neu) neu->AddRef();
  if (fach) fach->Release();
  fach = neu;
}

// Empties the five event slots but leaves `zustand.web` alone. The casts are needed because T
// cannot be deduced from a bare `nullptr`.
void handler_loslassen() {
  halten(zustand.navigation, static_cast<ICoreWebView2NavigationStartingEventHandler*>(nullptr));
  halten(zustand.neues_fenster, static_cast<ICoreWebView2NewWindowRequestedEventHandler*>(nullptr));
  halten(zustand.recht, static_cast<ICoreWebView2PermissionRequestedEventHandler*>(nullptr));
  halten(zustand.verlauf, static_cast<ICoreWebView2HistoryChangedEventHandler*>(nullptr));
  halten(zustand.fertig, static_cast<ICoreWebView2NavigationCompletedEventHandler*>(nullptr));
}

// Fills an interface slot the probe does not simulate. The call fails and leaves its out
// parameters unwritten, so a caller must look at the result before reading them. The variadic part
// lets parameter lists contain commas or be empty.
#define LEER(name, ...) \
  HRESULT STDMETHODCALLTYPE name(__VA_ARGS__) override { return E_NOTIMPL; }

// Has no data of its own: several instances may exist at once, and all of them write to the same
// `zustand`.
class Einstellungen final : public win::ComObjekt<ICoreWebView2Settings2, ICoreWebView2Settings> {
 public:
  LEER(get_IsScriptEnabled, BOOL*)
  LEER(put_IsScriptEnabled, BOOL)
  LEER(get_IsWebMessageEnabled, BOOL*)
  LEER(put_IsWebMessageEnabled, BOOL)
  LEER(get_AreDefaultScriptDialogsEnabled, BOOL*)
  LEER(put_AreDefaultScriptDialogsEnabled, BOOL)
  LEER(get_IsStatusBarEnabled, BOOL*)
  HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL an) override {
    zustand.statusleiste = an;
    return S_OK;
  }
  LEER(get_AreDevToolsEnabled, BOOL*)
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL an) override {
    zustand.entwickler = an;
    return S_OK;
  }
  LEER(get_AreDefaultContextMenusEnabled, BOOL*)
  LEER(put_AreDefaultContextMenusEnabled, BOOL)
  LEER(get_AreHostObjectsAllowed, BOOL*)
  LEER(put_AreHostObjectsAllowed, BOOL)
  LEER(get_IsZoomControlEnabled, BOOL*)
  LEER(put_IsZoomControlEnabled, BOOL)
  LEER(get_IsBuiltInErrorPageEnabled, BOOL*)
  LEER(put_IsBuiltInErrorPageEnabled, BOOL)
  HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* agent) override {
    // The size includes the terminator. The string comes from the COM task allocator because the
    // caller frees it with `CoTaskMemFree`.
    const std::size_t bytes = (std::wcslen(PROBE_AGENT) + 1) * sizeof(wchar_t);
    *agent = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*agent) return E_OUTOFMEMORY;
    std::memcpy(*agent, PROBE_AGENT, bytes);
    return S_OK;
  }
  // Only recorded: `get_UserAgent` goes on answering PROBE_AGENT after this.
  HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR agent) override {
    kopieren(zustand.agent, agent);
    return S_OK;
  }
};

class Web final : public win::ComObjekt<ICoreWebView2> {
 public:
  // Each call makes a new object and hands its initial reference to the caller, hence no AddRef.
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** e) override {
    *e = new Einstellungen();
    return S_OK;
  }
  LEER(get_Source, LPWSTR*)
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    // Nothing is loaded and no event is raised; the address and the count are the only effects.
    kopieren(zustand.adresse, uri);
    ++zustand.navigiert;
    return S_OK;
  }
  LEER(NavigateToString, LPCWSTR)
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* h,
                                                   EventRegistrationToken*) override {
    // One slot per event: a second registration replaces the first. The token stays unwritten, and
    // the matching remove call answers E_NOTIMPL.
    halten(zustand.navigation, h);
    return S_OK;
  }
  LEER(remove_NavigationStarting, EventRegistrationToken)
  LEER(add_ContentLoading, void*, EventRegistrationToken*)
  LEER(remove_ContentLoading, EventRegistrationToken)
  LEER(add_SourceChanged, void*, EventRegistrationToken*)
  LEER(remove_SourceChanged, EventRegistrationToken)
  HRESULT STDMETHODCALLTYPE add_HistoryChanged(ICoreWebView2HistoryChangedEventHandler* h,
                                               EventRegistrationToken*) override {
    halten(zustand.verlauf, h);
    return S_OK;
  }
  LEER(remove_HistoryChanged, EventRegistrationToken)
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* h,
                                                    EventRegistrationToken*) override {
    halten(zustand.fertig, h);
    return S_OK;
  }
  LEER(remove_NavigationCompleted, EventRegistrationToken)
  LEER(add_FrameNavigationStarting, void*, EventRegistrationToken*)
  LEER(remove_FrameNavigationStarting, EventRegistrationToken)
  LEER(add_FrameNavigationCompleted, void*, EventRegistrationToken*)
  LEER(remove_FrameNavigationCompleted, EventRegistrationToken)
  LEER(add_ScriptDialogOpening, void*, EventRegistrationToken*)
  LEER(remove_ScriptDialogOpening, EventRegistrationToken)
  HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* h,
                                                    EventRegistrationToken*) override {
    halten(zustand.recht, h);
    return S_OK;
  }
  LEER(remove_PermissionRequested, EventRegistrationToken)
  LEER(add_ProcessFailed, void*, EventRegistrationToken*)
  LEER(remove_ProcessFailed, EventRegistrationToken)
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR skript, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* fertig) override {
    kopieren(zustand.skript, skript);
    // The handler runs before this method returns, so the caller must be ready for it during the
    // call. The script id is "1" every time.
    if (fertig) fertig->Invoke(S_OK, L"1");
    return S_OK;
  }
  LEER(RemoveScriptToExecuteOnDocumentCreated, LPCWSTR)
  LEER(ExecuteScript, LPCWSTR, void*)
  LEER(CapturePreview, std::int32_t, IStream*, void*)
  HRESULT STDMETHODCALLTYPE Reload() override {
    ++zustand.neu_geladen;
    return S_OK;
  }
  LEER(PostWebMessageAsJson, LPCWSTR)
  LEER(PostWebMessageAsString, LPCWSTR)
  LEER(add_WebMessageReceived, void*, EventRegistrationToken*)
  LEER(remove_WebMessageReceived, EventRegistrationToken)
  LEER(CallDevToolsProtocolMethod, LPCWSTR, LPCWSTR, void*)
  LEER(get_BrowserProcessId, UINT32*)
  HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* ja) override {
    *ja = zustand.kann_zurueck;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* ja) override {
    *ja = zustand.kann_vor;
    return S_OK;
  }
  // Counts the request without touching `kann_zurueck` or `kann_vor`, so the answers about the
  // history stay as they were set.
  HRESULT STDMETHODCALLTYPE GoBack() override {
    ++zustand.zurueck;
    return S_OK;
  }
  LEER(GoForward)
  LEER(GetDevToolsProtocolEventReceiver, LPCWSTR, void**)
  LEER(Stop)
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* h,
                                                   EventRegistrationToken*) override {
    halten(zustand.neues_fenster, h);
    return S_OK;
  }
};

class Controller final : public win::ComObjekt<ICoreWebView2Controller> {
 public:
  // Two references to the page object: the initial one belongs to `web_` and is released by the
  // destructor, the second sits in `zustand.web` and keeps the page reachable after the controller
  // is gone. A further controller replaces it there.
  Controller() : web_(new Web()) { halten(zustand.web, static_cast<ICoreWebView2*>(web_)); }
  ~Controller() override { web_->Release(); }
  LEER(get_IsVisible, BOOL*)
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL ja) override {
    zustand.sichtbar = ja;
    return S_OK;
  }
  LEER(get_Bounds, RECT*)
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT r) override {
    zustand.grenzen = r;
    return S_OK;
  }
  LEER(get_ZoomFactor, double*)
  LEER(put_ZoomFactor, double)
  LEER(add_ZoomFactorChanged, void*, EventRegistrationToken*)
  LEER(remove_ZoomFactorChanged, EventRegistrationToken)
  LEER(SetBoundsAndZoomFactor, RECT, double)
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override {
    ++zustand.fokus;
    return S_OK;
  }
  LEER(add_MoveFocusRequested, void*, EventRegistrationToken*)
  LEER(remove_MoveFocusRequested, EventRegistrationToken)
  LEER(add_GotFocus, void*, EventRegistrationToken*)
  LEER(remove_GotFocus, EventRegistrationToken)
  LEER(add_LostFocus, void*, EventRegistrationToken*)
  LEER(remove_LostFocus, EventRegistrationToken)
  LEER(add_AcceleratorKeyPressed, void*, EventRegistrationToken*)
  LEER(remove_AcceleratorKeyPressed, EventRegistrationToken)
  LEER(get_ParentWindow, HWND*)
  LEER(put_ParentWindow, HWND)
  LEER(NotifyParentWindowPositionChanged)
  HRESULT STDMETHODCALLTYPE Close() override {
    // As the runtime does: every handler is dropped.
    ++zustand.geschlossen;
    // `zustand.web` stays set. A repeated Close only raises the count, since empty slots are
    // skipped.
    handler_loslassen();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** w) override {
    // The caller receives a reference of its own, beside the one `web_` keeps.
    web_->AddRef();
    *w = web_;
    return S_OK;
  }

 private:
  Web* web_;
};

class Umgebung final : public win::ComObjekt<ICoreWebView2Environment> {
 public:
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* fertig) override {
    auto* c = new Controller();
    // Completes inside the call. The handler must take its own reference if it wants to keep the
    // controller, because the one held here is dropped right afterwards.
    fertig->Invoke(S_OK, c);
    c->Release();
    return S_OK;
  }
};

#undef LEER

// Codes of their own, so a test can tell which argument was wrong.
constexpr HRESULT PROBE_PRUEFEN = MAKE_HRESULT(1, FACILITY_ITF, 0x201);
// Severity 1, facility 4 and code 0x202 combine to 0x80040202; the neighbours differ only in the
// last digit.
constexpr HRESULT PROBE_ART = MAKE_HRESULT(1, FACILITY_ITF, 0x202);
constexpr HRESULT PROBE_ORDNER = MAKE_HRESULT(1, FACILITY_ITF, 0x203);
constexpr HRESULT PROBE_OPTIONEN = MAKE_HRESULT(1, FACILITY_ITF, 0x204);
}  // namespace

extern "C" {

__declspec(dllexport) long TandorelProbeAufrufe() { return aufrufe.load(); }
// Hands out the live record, not a copy. The reset assigns in place, so the pointer stays valid
// across creations while the DLL is loaded.
__declspec(dllexport) Probezustand* TandorelProbeZustand() { return &zustand; }

#ifndef TANDOREL_OHNE_EINSTIEG
__declspec(dllexport) HRESULT STDAPICALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool laufende_pruefen, int art, PCWSTR ordner, IUnknown* optionen,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* fertig) {
  // Counted before any check, so rejected calls count too. The checks then run in order, and the
  // first wrong argument decides the code returned.
  ++aufrufe;
  if (!laufende_pruefen) return PROBE_PRUEFEN;
  if (art != 0) return PROBE_ART;
  // Requires a path with a drive letter ending in \webview2: C:\Daten\webview2 passes,
  // daten\webview2 and \\server\webview2 do not. The null test must come first, and the suffix
  // test guarantees at least nine characters before the first two are read.
  if (!ordner || !std::wstring_view(ordner).ends_with(L"\\webview2") || ordner[0] == L'\\' || ordner[1] != L':')
    return PROBE_ORDNER;
  if (optionen) return PROBE_OPTIONEN;
  if (!fertig) return E_POINTER;
  wchar_t art_text[32] = {};
  // Read on each call, so the mode can change between calls. Without the variable the buffer stays
  // empty and the last return applies.
  GetEnvironmentVariableW(L"TANDOREL_WEBVIEW2_PROBE", art_text, 32);
  if (std::wstring_view(art_text) == L"umgebung") {
    // The references must be released before the assignment below, which overwrites the pointers
    // without releasing them. All of this precedes Invoke, because the handler may create a
    // controller at once and its entries would otherwise be wiped.
    handler_loslassen();
    halten(zustand.web, static_cast<ICoreWebView2*>(nullptr));
    zustand = Probezustand{};
    auto* u = new Umgebung();
    fertig->Invoke(S_OK, u);
    u->Release();
    return S_OK;
  }
  if (std::wstring_view(art_text) == L"rueckruf") {
    // The call itself succeeds; the failure reaches the caller only through the handler, with a
    // null environment.
    fertig->Invoke(HRESULT_FROM_WIN32(ERROR_INVALID_STATE), nullptr);
    return S_OK;
  }
  // Here the handler is not invoked, so the return value is the only sign of failure.
  return HRESULT_FROM_WIN32(ERROR_PRODUCT_UNINSTALLED);
}
#endif
}
