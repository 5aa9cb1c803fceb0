/*
 * Runs the threads of a recording and makes sure none outlives its `Rekorder`. `mit` starts them
 * one after the other and gives each its own shares of the session and the flags, so they never
 * refer to the object itself, which moves. Every way out, be it `beenden`, the destructor, a move
 * assignment or a failed start, goes through `anhalten`, which raises the stop flag and waits.
 */
#include "win/rekorder.hpp"

#include <fmt/format.h>

#include <utility>

#include "kern/protokoll.hpp"
#include "win/erfassung/erfassung.hpp"
#include "win/gemeinsam/faeden.hpp"
#include "win/geraete.hpp"
#include "win/gemeinsam/text.hpp"
#include "win/uhr.hpp"

namespace win::rekorder {

using kern::spur::Spur;

Rekorder::Rekorder(std::shared_ptr<kern::spur::Sitzung> sitzung)
    : sitzung_(std::move(sitzung)), stopp_(neue_flagge()), system_wechsel_(neue_flagge()),
      mikrofon_wechsel_(neue_flagge()) {}

// The source is left with an empty thread list, so its destructor returns from `anhalten` before
// it touches the stop flag that has moved away.
Rekorder::Rekorder(Rekorder&& b) noexcept
    : faeden_(std::exchange(b.faeden_, {})), sitzung_(std::move(b.sitzung_)), stopp_(std::move(b.stopp_)),
      system_wechsel_(std::move(b.system_wechsel_)), mikrofon_wechsel_(std::move(b.mikrofon_wechsel_)) {}

Rekorder& Rekorder::operator=(Rekorder&& b) noexcept {
  if (this != &b) {
    // Must come first: the old threads listen to the old stop flag, which is replaced below.
    anhalten();
    faeden_ = std::exchange(b.faeden_, {});
    sitzung_ = std::move(b.sitzung_);
    stopp_ = std::move(b.stopp_);
    system_wechsel_ = std::move(b.system_wechsel_);
    mikrofon_wechsel_ = std::move(b.mikrofon_wechsel_);
  }
  return *this;
}

Rekorder::~Rekorder() { anhalten(); }

void Rekorder::anhalten() {
  // Covers moved-from objects and a second call.
  if (faeden_.empty()) return;
  // Raised once for all threads before the first wait, so they wind down side by side.
  stopp_->store(true);
  // A thread that ended abnormally has ended all the same.
  for (const Kerngriff& faden : faeden_) WaitForSingleObject(faden.get(), INFINITE);
  faeden_.clear();
}

Starter standard_starter() {
  return [](std::wstring name, std::function<void()> rumpf) { return faeden::starten(std::move(name), std::move(rumpf)); };
}

std::expected<Rekorder, std::string> Rekorder::mit(std::shared_ptr<kern::spur::Sitzung> sitzung) {
  return mit(std::move(sitzung), standard_starter());
}

std::expected<Rekorder, std::string> Rekorder::mit(std::shared_ptr<kern::spur::Sitzung> sitzung,
                                                   const Starter& starter) {
  Rekorder r(std::move(sitzung));
  for (Spur spur : kern::spur::SPUREN) {
    // Each track has its own change flag; the device watcher below gets both.
    const Flagge& wechsel = spur == Spur::System ? r.system_wechsel_ : r.mikrofon_wechsel_;
    auto faden = starter(text::breit(fmt::format("erfassung-{}", kern::spur::name(spur))),
                         [spur, sitzung = r.sitzung_, stopp = r.stopp_, wechsel] {
                           erfassung::faden(spur, sitzung, stopp, wechsel);
                         });
    // `r` goes out of scope here and takes the threads already running with it.
    if (!faden) return std::unexpected(faden.error());
    r.faeden_.push_back(std::move(*faden));
  }
  auto faden = starter(L"geraete", [system = r.system_wechsel_, mikrofon = r.mikrofon_wechsel_, stopp = r.stopp_] {
    geraete::faden(system, mikrofon, stopp);
  });
  if (!faden) return std::unexpected(faden.error());
  r.faeden_.push_back(std::move(*faden));
  return r;
}

kern::spur::Ende Rekorder::beenden(Rekorder rekorder) {
  const double jetzt = uhr::jetzt();
  rekorder.anhalten();
  return rekorder.sitzung_->beenden(jetzt);
}

bool Rekorder::pausiert(const std::shared_ptr<kern::spur::Sitzung>& sitzung) { return sitzung && sitzung->pausiert(); }

void Rekorder::geraetewechsel_nachstellen(const Flagge& system_wechsel, const Flagge& mikrofon_wechsel) {
  kern::protokoll::schreibe("Gerätewechsel nachgestellt");
  // A missing flag is skipped, so one track can be triggered alone.
  if (system_wechsel) system_wechsel->store(true);
  if (mikrofon_wechsel) mikrofon_wechsel->store(true);
}

}  // namespace win::rekorder
