#pragma once
// The running machinery of one recording: its `Sitzung`, the capture threads "erfassung-system"
// and "erfassung-mic", the device watcher "geraete", and the flags that stop them or make them
// rebuild their streams. Owned by the UI thread, handed to the stop thread at the end.

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kern/spur/sitzung.hpp"
#include "win/gemeinsam/flagge.hpp"
#include "win/gemeinsam/griff.hpp"

namespace win::rekorder {

// Starts one named thread: its handle or the system's error text. `win::faeden::starten` in the
// program; tests pass one that fails.
using Starter = std::function<std::expected<Kerngriff, std::string>(std::wstring name, std::function<void()> rumpf)>;
// `win::faeden::starten`.
Starter standard_starter();

class Rekorder {
 public:
  // Starts the three threads. When one cannot be created, those already running are stopped and
  // joined, and the error is returned.
  static std::expected<Rekorder, std::string> mit(std::shared_ptr<kern::spur::Sitzung> sitzung);
  static std::expected<Rekorder, std::string> mit(std::shared_ptr<kern::spur::Sitzung> sitzung, const Starter& starter);

  // The clock is read first, so joining does not lengthen the recording; then the threads are
  // stopped and joined in order, and the `Sitzung` pads, closes and records the end.
  static kern::spur::Ende beenden(Rekorder rekorder);

  static bool pausiert(const std::shared_ptr<kern::spur::Sitzung>& sitzung);

  // The test command: both tracks rebuild as after a real change of the default devices.
  static void geraetewechsel_nachstellen(const Flagge& system_wechsel, const Flagge& mikrofon_wechsel);

  Rekorder(Rekorder&& b) noexcept;
  Rekorder& operator=(Rekorder&& b) noexcept;
  Rekorder(const Rekorder&) = delete;
  Rekorder& operator=(const Rekorder&) = delete;
  // A recorder dropped without `beenden` still stops its threads: none may go on capturing.
  ~Rekorder();

  const std::shared_ptr<kern::spur::Sitzung>& sitzung() const { return sitzung_; }
  const Flagge& system_wechsel() const { return system_wechsel_; }
  const Flagge& mikrofon_wechsel() const { return mikrofon_wechsel_; }

 private:
  explicit Rekorder(std::shared_ptr<kern::spur::Sitzung> sitzung);
  // Sets the stop flag and joins every thread, in spawn order.
  void anhalten();

  // Capture system, capture mic, device watcher.
  std::vector<Kerngriff> faeden_;
  std::shared_ptr<kern::spur::Sitzung> sitzung_;
  Flagge stopp_;
  Flagge system_wechsel_;
  Flagge mikrofon_wechsel_;
};

}  // namespace win::rekorder
