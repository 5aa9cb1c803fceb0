#pragma once
// A WebView2 handler object around a function: the one implementation of IUnknown for every
// completion and event handler of the portal. Pieces of the portal, not for other modules.

#include <windows.h>

#include <atomic>
#include <functional>
#include <utility>

#include "win/gemeinsam/com.hpp"

namespace win::portal {

template <class Schnittstelle, class A, class B>
class Rueckruf final : public Schnittstelle {
 public:
  using Rumpf = std::function<HRESULT(A, B)>;

  // With the one reference the caller holds.
  static Com<Schnittstelle> neu(Rumpf rumpf) { return Com<Schnittstelle>(new Rueckruf(std::move(rumpf))); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** ziel) override {
    if (!ziel) return E_POINTER;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(Schnittstelle)) {
      *ziel = static_cast<Schnittstelle*>(this);
      AddRef();
      return S_OK;
    }
    *ziel = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++zaehler_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG rest = --zaehler_;
    if (rest == 0) delete this;
    return rest;
  }
  // The runtime does not say what it does with the result; a handler always answers S_OK.
  HRESULT STDMETHODCALLTYPE Invoke(A a, B b) override {
    if (rumpf_) (void)rumpf_(a, b);
    return S_OK;
  }

 private:
  explicit Rueckruf(Rumpf rumpf) : rumpf_(std::move(rumpf)) {}
  ~Rueckruf() = default;

  std::atomic<ULONG> zaehler_{1};
  Rumpf rumpf_;
};

}  // namespace win::portal
