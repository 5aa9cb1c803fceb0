// A stand-in for the WebView2 Runtime's browser DLL, for the portal's loader under Wine (which has
// no runtime). It checks the arguments the portal passes and answers as TANDOREL_WEBVIEW2_PROBE
// says: "rueckruf" completes the creation with an error inside the call; anything else fails the
// call itself. Built without the entry point (TANDOREL_OHNE_EINSTIEG), it is a DLL that lacks it.

#include <windows.h>

#include <atomic>
#include <string_view>

#include "win/portal/webview2.hpp"

namespace {
std::atomic<long> aufrufe{0};

// Codes of their own, so a test can tell which argument was wrong.
constexpr HRESULT PROBE_PRUEFEN = MAKE_HRESULT(1, FACILITY_ITF, 0x201);
constexpr HRESULT PROBE_ART = MAKE_HRESULT(1, FACILITY_ITF, 0x202);
constexpr HRESULT PROBE_ORDNER = MAKE_HRESULT(1, FACILITY_ITF, 0x203);
constexpr HRESULT PROBE_OPTIONEN = MAKE_HRESULT(1, FACILITY_ITF, 0x204);
}  // namespace

extern "C" {

__declspec(dllexport) long TandorelProbeAufrufe() { return aufrufe.load(); }

#ifndef TANDOREL_OHNE_EINSTIEG
__declspec(dllexport) HRESULT STDAPICALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool laufende_pruefen, int art, PCWSTR ordner, IUnknown* optionen,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* fertig) {
  ++aufrufe;
  if (!laufende_pruefen) return PROBE_PRUEFEN;
  if (art != 0) return PROBE_ART;
  if (!ordner || !std::wstring_view(ordner).ends_with(L"\\webview2") || ordner[0] == L'\\' || ordner[1] != L':')
    return PROBE_ORDNER;
  if (optionen) return PROBE_OPTIONEN;
  if (!fertig) return E_POINTER;
  wchar_t art_text[32] = {};
  GetEnvironmentVariableW(L"TANDOREL_WEBVIEW2_PROBE", art_text, 32);
  if (std::wstring_view(art_text) == L"rueckruf") {
    fertig->Invoke(HRESULT_FROM_WIN32(ERROR_INVALID_STATE), nullptr);
    return S_OK;
  }
  return HRESULT_FROM_WIN32(ERROR_PRODUCT_UNINSTALLED);
}
#endif
}
