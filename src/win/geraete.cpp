/*
 * Listens for changes of the audio endpoints while a recording runs. `faden` registers one
 * listener with the enumerator, waits for the stop flag and unregisters it. In between, the
 * callbacks filter the events by data flow, role and the current microphone choice, and set one of
 * two change flags. The listener only signals; rebuilding a stream is left to whoever reads the
 * flag.
 */
#include "win/geraete.hpp"

#include <fmt/format.h>

#include <string>

#include "kern/protokoll.hpp"
#include "win/gemeinsam/com.hpp"
#include "win/mikrofon.hpp"
#include "win/gemeinsam/systemfehler.hpp"
#include "win/gemeinsam/text.hpp"

namespace win::geraete {
namespace {

// Windows passes a null id when no default device is left.
std::string id_text(LPCWSTR id) { return id ? text::schmal(id) : std::string(); }

void setzen(const Flagge& flagge) {
  if (flagge) flagge->store(true);
}

// Nothing may leave a notification as an exception: it would end in the audio service's thread.
template <class F>
HRESULT still(F&& f) noexcept {
  try {
    f();
  } catch (...) {
  }
  return S_OK;
}

}  // namespace

Horcher::Horcher(Flagge system_wechsel, Flagge mikrofon_wechsel)
    : system_wechsel_(std::move(system_wechsel)), mikrofon_wechsel_(std::move(mikrofon_wechsel)) {}

HRESULT STDMETHODCALLTYPE Horcher::QueryInterface(REFIID iid, void** objekt) {
  if (!objekt) return E_POINTER;
  if (iid == __uuidof(IUnknown) || iid == __uuidof(IMMNotificationClient)) {
    *objekt = static_cast<IMMNotificationClient*>(this);
    // The caller receives a reference of its own and must release it.
    AddRef();
    return S_OK;
  }
  *objekt = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE Horcher::AddRef() { return bezuege_.fetch_add(1) + 1; }

ULONG STDMETHODCALLTYPE Horcher::Release() {
  const ULONG rest = bezuege_.fetch_sub(1) - 1;
  // The decision rests on the value this decrement returned, not on a second read, so exactly one
  // thread sees 0 and deletes.
  if (rest == 0) delete this;
  return rest;
}

HRESULT STDMETHODCALLTYPE Horcher::OnDefaultDeviceChanged(EDataFlow fluss, ERole rolle, LPCWSTR id) {
  return still([&] {
    if (fluss == eRender) {
      // Windows reports a new default once per role; taking one role gives one signal for each
      // change.
      if (rolle != eConsole) return;
      kern::protokoll::schreibe(fmt::format("Neues Ausgabegerät: {}", id_text(id)));
      setzen(system_wechsel_);
    } else if (fluss == eCapture) {
      // A fixed device follows no default.
      const std::string wahl = mikrofon::wahl();
      if (mikrofon::rolle(wahl) != rolle) return;
      kern::protokoll::schreibe(fmt::format("Neues Aufnahmegerät ({}): {}", wahl, id_text(id)));
      setzen(mikrofon_wechsel_);
    }
  });
}

HRESULT STDMETHODCALLTYPE Horcher::OnDeviceStateChanged(LPCWSTR id, DWORD zustand) {
  return still([&] {
    const std::string wahl = mikrofon::wahl();
    // The reverse of the default-device case: a choice that stands for a role is left to that
    // callback, and other devices' state changes are ignored.
    if (mikrofon::rolle(wahl) || id_text(id) != wahl) return;
    kern::protokoll::schreibe(fmt::format("Gewähltes Mikrofon: Zustand {}", zustand));
    setzen(mikrofon_wechsel_);
  });
}

HRESULT STDMETHODCALLTYPE Horcher::OnDeviceAdded(LPCWSTR) { return S_OK; }
HRESULT STDMETHODCALLTYPE Horcher::OnDeviceRemoved(LPCWSTR) { return S_OK; }
HRESULT STDMETHODCALLTYPE Horcher::OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY) { return S_OK; }

void faden(Flagge system_wechsel, Flagge mikrofon_wechsel, Flagge stopp) {
  // Declared first, so it is destroyed after both COM pointers below have let go.
  ComRaum com;
  Com<IMMDeviceEnumerator> aufzaehler;
  Com<Horcher> horcher(new Horcher(std::move(system_wechsel), std::move(mikrofon_wechsel)));
  bool angemeldet = false;
  if (auto a = mikrofon::aufzaehler(); !a) {
    kern::protokoll::schreibe(fmt::format("Gerätewechsel wird nicht erkannt: {}", a.error()));
  } else if (HRESULT hr = (*a)->RegisterEndpointNotificationCallback(horcher.get()); FAILED(hr)) {
    kern::protokoll::schreibe(fmt::format("Gerätewechsel wird nicht erkannt: {}", systemfehler::text_hr(hr)));
  } else {
    // Kept until the end, because unregistering needs the enumerator that holds the registration.
    aufzaehler = std::move(*a);
    angemeldet = true;
  }

  while (!stopp->load()) Sleep(200);

  // Must happen while `horcher` still holds its reference, or a late notification could reach a
  // deleted object.
  if (angemeldet) (void)aufzaehler->UnregisterEndpointNotificationCallback(horcher.get());
}

}  // namespace win::geraete
