#pragma once
// A transport that answers from a script and keeps every request, for tests of the core's
// clients. Safe from several threads.

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "kern/netz.hpp"

namespace test {

class NetzAttrappe : public kern::netz::Netz {
 public:
  struct Anfrage {
    std::string methode;
    std::string adresse;
    kern::netz::Kopfzeilen kopf;
    std::string koerper;
  };

  // Replies in the order given; with none left every request gets 200 and an empty body.
  void antworte(std::uint16_t status, std::string_view koerper = {}) {
    std::lock_guard lock(sperre_);
    skript_.push_back(kern::netz::Antwort{status, {koerper.begin(), koerper.end()}});
  }
  void scheitere(std::string text) {
    std::lock_guard lock(sperre_);
    skript_.push_back(std::unexpected(std::move(text)));
  }

  // Called with every request before it is answered, outside the lock, so it may script the reply.
  void beobachte(std::function<void(const Anfrage&)> beobachter) {
    std::lock_guard lock(sperre_);
    beobachter_ = std::move(beobachter);
  }

  std::vector<Anfrage> anfragen() const {
    std::lock_guard lock(sperre_);
    return anfragen_;
  }

  kern::netz::Ergebnis senden(std::string_view methode, std::string_view adresse, const kern::netz::Kopfzeilen& kopf,
                              std::span<const std::uint8_t> koerper) override {
    Anfrage anfrage{std::string(methode), std::string(adresse), kopf, std::string(koerper.begin(), koerper.end())};
    std::function<void(const Anfrage&)> beobachter;
    {
      std::lock_guard lock(sperre_);
      beobachter = beobachter_;
    }
    if (beobachter) beobachter(anfrage);
    std::lock_guard lock(sperre_);
    anfragen_.push_back(std::move(anfrage));
    if (skript_.empty()) return kern::netz::Antwort{200, {}};
    auto naechste = std::move(skript_.front());
    skript_.pop_front();
    return naechste;
  }

 private:
  mutable std::mutex sperre_;
  std::deque<kern::netz::Ergebnis> skript_;  // guarded by sperre_
  std::vector<Anfrage> anfragen_;            // guarded by sperre_
  std::function<void(const Anfrage&)> beobachter_;  // guarded by sperre_
};

}  // namespace test
