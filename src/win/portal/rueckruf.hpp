#pragma once
// A WebView2 handler object around a function: the one implementation of every completion and
// event handler of the portal. Pieces of the portal, not for other modules.

#include <windows.h>

#include <functional>
#include <utility>

#include "win/gemeinsam/com.hpp"

namespace win::portal {

template <class Schnittstelle, class A, class B>
class Rueckruf final : public ComObjekt<Schnittstelle> {
 public:
  using Rumpf = std::function<HRESULT(A, B)>;

  // With the one reference the caller holds.
  static Com<Schnittstelle> neu(Rumpf rumpf) { return Com<Schnittstelle>(new Rueckruf(std::move(rumpf))); }

  // The runtime does not say what it does with the result; a handler always answers S_OK.
  HRESULT STDMETHODCALLTYPE Invoke(A a, B b) override {
    if (rumpf_) (void)rumpf_(a, b);
    return S_OK;
  }

 private:
  explicit Rueckruf(Rumpf rumpf) : rumpf_(std::move(rumpf)) {}
  ~Rueckruf() override = default;

  Rumpf rumpf_;
};

}  // namespace win::portal
