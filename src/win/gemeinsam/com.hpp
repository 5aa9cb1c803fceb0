#pragma once
// Owners for COM: interface pointers, a thread's COM initialisation and task-memory strings.

#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <utility>

namespace win {

// Holds one reference to a COM interface and releases it once.
template <class T>
class Com {
 public:
  Com() = default;
  // Takes over a reference the caller already holds (as from `new` with a count of 1).
  explicit Com(T* p) : p_(p) {}
  Com(const Com& b) : p_(b.p_) {
    if (p_) p_->AddRef();
  }
  Com(Com&& b) noexcept : p_(std::exchange(b.p_, nullptr)) {}
  Com& operator=(Com b) noexcept {
    std::swap(p_, b.p_);
    return *this;
  }
  ~Com() { freigeben(); }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

  // For the out parameter of a creating call: drops the old reference first.
  T** setzen() {
    freigeben();
    return &p_;
  }
  void** setzen_void() { return reinterpret_cast<void**>(setzen()); }

  template <class U>
  HRESULT abfragen(Com<U>& ziel) const {
    if (!p_) return E_POINTER;
    return p_->QueryInterface(__uuidof(U), ziel.setzen_void());
  }

  void freigeben() {
    if (p_) std::exchange(p_, nullptr)->Release();
  }

 private:
  T* p_ = nullptr;
};

// The IUnknown of an object of our own that implements `I` (and answers for its base interfaces
// `Basen`); it starts with the one reference its creator holds.
template <class I, class... Basen>
class ComObjekt : public I {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** ziel) override {
    if (!ziel) return E_POINTER;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(I) || ((iid == __uuidof(Basen)) || ...)) {
      *ziel = static_cast<I*>(this);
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

 protected:
  ComObjekt() = default;
  virtual ~ComObjekt() = default;

 private:
  std::atomic<ULONG> zaehler_{1};
};

// COM for the current thread for as long as this object lives.
class ComRaum {
 public:
  explicit ComRaum(DWORD modell = COINIT_MULTITHREADED) : hr_(CoInitializeEx(nullptr, modell)) {}
  ComRaum(const ComRaum&) = delete;
  ComRaum& operator=(const ComRaum&) = delete;
  // S_FALSE (already initialised) must be balanced too; a refused call must not be.
  ~ComRaum() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }

  HRESULT ergebnis() const { return hr_; }

 private:
  HRESULT hr_;
};

// A wide string the callee allocated with CoTaskMemAlloc (device ids, for instance).
class AufgabenText {
 public:
  AufgabenText() = default;
  AufgabenText(const AufgabenText&) = delete;
  AufgabenText& operator=(const AufgabenText&) = delete;
  ~AufgabenText() { CoTaskMemFree(p_); }

  LPWSTR* setzen() {
    CoTaskMemFree(std::exchange(p_, nullptr));
    return &p_;
  }
  const wchar_t* get() const { return p_; }

 private:
  LPWSTR p_ = nullptr;
};

}  // namespace win
