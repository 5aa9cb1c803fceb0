#pragma once
// Watches the audio endpoints during a recording and tells the capture threads, through their
// change flags, when they must rebuild their streams.

#include <windows.h>
#include <mmdeviceapi.h>

#include <atomic>

#include "win/gemeinsam/flagge.hpp"

namespace win::geraete {

// Notifications arrive on the audio service's threads. They only read the microphone choice,
// write a log line and set a flag: they never block and never call back into the enumerator.
class Horcher final : public IMMNotificationClient {
 public:
  // Created with one reference, for the creator's `Com`.
  Horcher(Flagge system_wechsel, Flagge mikrofon_wechsel);
  Horcher(const Horcher&) = delete;
  Horcher& operator=(const Horcher&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** objekt) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR id, DWORD zustand) override;
  HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR id) override;
  HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR id) override;
  HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow fluss, ERole rolle, LPCWSTR id) override;
  HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR id, const PROPERTYKEY schluessel) override;

 private:
  ~Horcher() = default;

  std::atomic<ULONG> bezuege_{1};
  const Flagge system_wechsel_;
  const Flagge mikrofon_wechsel_;
};

// Body of the recorder's thread "geraete": registers a `Horcher` for the two change flags and
// keeps it registered until `stopp` is set, noticed within 200 ms. Without notifications (the
// registration refused) the recording goes on; the log says so.
void faden(Flagge system_wechsel, Flagge mikrofon_wechsel, Flagge stopp);

}  // namespace win::geraete
