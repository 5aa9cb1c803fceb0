/*
 * Gives a HANDLE a single, movable owner: a move empties the source, so two objects never close
 * the same handle through it.
 */
#pragma once

#include <windows.h>

#include <utility>

namespace win {

// Owns a kernel handle (file, event, thread, mutex) and closes it once.
class Kerngriff {
 public:
  Kerngriff() = default;
  // CreateFileW reports failure as INVALID_HANDLE_VALUE, other calls as null; storing both as null
  // lets one test cover them.
  explicit Kerngriff(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  Kerngriff(Kerngriff&& b) noexcept : h_(std::exchange(b.h_, nullptr)) {}
  Kerngriff& operator=(Kerngriff&& b) noexcept {
    if (this != &b) {
      schliessen();
      h_ = std::exchange(b.h_, nullptr);
    }
    return *this;
  }
  Kerngriff(const Kerngriff&) = delete;
  Kerngriff& operator=(const Kerngriff&) = delete;
  ~Kerngriff() { schliessen(); }

  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  void schliessen() {
    if (h_) CloseHandle(std::exchange(h_, nullptr));
  }

 private:
  HANDLE h_ = nullptr;
};

}  // namespace win
