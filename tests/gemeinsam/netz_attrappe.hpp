#pragma once
// A transport that answers from a script and keeps every request, for tests of the core's
// clients. Safe from several threads.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kern/netz.hpp"

namespace test {

class NetzAttrappe : public kern::netz::Netz {
 public:
  // The answer to an unscripted request: 418 with a message. Every client of the service gives up
  // on it (a permanent failure by `einstufen`: the sign-in ends, the queue halts that recording),
  // so the fault ends the test at once. A transport error would not: every caller counts it as
  // passing and tries again, the sign-in without end when its code lives long.
  static constexpr std::uint16_t UNVORGESEHEN = 418;
  static constexpr std::string_view UNVORGESEHEN_KOERPER = R"({"fehler":"Attrappe: nicht vorgesehen"})";

  struct Anfrage {
    std::string methode;
    std::string adresse;
    kern::netz::Kopfzeilen kopf;
    std::string koerper;
  };

  // Replies in the order given. A request nothing is scripted for fails the running test (with the
  // request) and gets UNVORGESEHEN: a default answer would let a test pass on a reply nobody meant.
  void antworte(std::uint16_t status, std::string_view koerper = {}) {
    std::lock_guard lock(sperre_);
    skript_.push_back(kern::netz::Antwort{status, {koerper.begin(), koerper.end()}});
  }
  void scheitere(std::string text) {
    std::lock_guard lock(sperre_);
    skript_.push_back(std::unexpected(std::move(text)));
  }

  // Replies for one method and path (what follows the service address and its "/"), used before
  // the general script; `immer` answers once a route's own replies are used up.
  void antworte_auf(std::string methode, std::string pfad, std::uint16_t status, std::string_view koerper = {}) {
    std::lock_guard lock(sperre_);
    routen_[{std::move(methode), std::move(pfad)}].push_back(kern::netz::Antwort{status, {koerper.begin(), koerper.end()}});
  }
  void scheitere_auf(std::string methode, std::string pfad, std::string text) {
    std::lock_guard lock(sperre_);
    routen_[{std::move(methode), std::move(pfad)}].push_back(std::unexpected(std::move(text)));
  }
  void immer(std::string methode, std::string pfad, std::uint16_t status, std::string_view koerper = {}) {
    std::lock_guard lock(sperre_);
    immer_[{std::move(methode), std::move(pfad)}] = kern::netz::Antwort{status, {koerper.begin(), koerper.end()}};
  }
  void immer_scheitern(std::string methode, std::string pfad, std::string text) {
    std::lock_guard lock(sperre_);
    immer_[{std::move(methode), std::move(pfad)}] = std::unexpected(std::move(text));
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
  // Requests of one method to addresses ending in "/" + `pfad`.
  std::vector<Anfrage> anfragen(std::string_view methode, std::string_view pfad) const {
    std::lock_guard lock(sperre_);
    std::vector<Anfrage> liste;
    for (const auto& a : anfragen_)
      if (a.methode == methode && passt(a.adresse, pfad)) liste.push_back(a);
    return liste;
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
    for (auto& [route, antworten] : routen_) {
      if (route.first != methode || !passt(adresse, route.second) || antworten.empty()) continue;
      auto naechste = std::move(antworten.front());
      antworten.pop_front();
      return naechste;
    }
    for (const auto& [route, antwort] : immer_)
      if (route.first == methode && passt(adresse, route.second)) return antwort;
    if (skript_.empty()) {
      ADD_FAILURE() << "Anfrage ohne Antwort im Skript: " << methode << " " << adresse;
      return kern::netz::Antwort{UNVORGESEHEN, {UNVORGESEHEN_KOERPER.begin(), UNVORGESEHEN_KOERPER.end()}};
    }
    auto naechste = std::move(skript_.front());
    skript_.pop_front();
    return naechste;
  }

 private:
  static bool passt(std::string_view adresse, std::string_view pfad) {
    return adresse.size() > pfad.size() && adresse.ends_with(pfad) && adresse[adresse.size() - pfad.size() - 1] == '/';
  }

  using Route = std::pair<std::string, std::string>;
  mutable std::mutex sperre_;
  std::map<Route, std::deque<kern::netz::Ergebnis>> routen_;  // guarded by sperre_
  std::map<Route, kern::netz::Ergebnis> immer_;              // guarded by sperre_
  std::deque<kern::netz::Ergebnis> skript_;  // guarded by sperre_
  std::vector<Anfrage> anfragen_;            // guarded by sperre_
  std::function<void(const Anfrage&)> beobachter_;  // guarded by sperre_
};

}  // namespace test
