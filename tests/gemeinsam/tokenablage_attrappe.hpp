#pragma once
// A token store in memory, with the behaviour of the real one: an empty token reads as none, and
// writing fails for the names it is told to refuse. Safe from several threads.

#include <map>
#include <mutex>
#include <set>
#include <string>

#include "kern/anmeldung/tokenablage.hpp"

namespace test {

class TokenablageAttrappe : public kern::anmeldung::Tokenablage {
 public:
  std::optional<std::string> lies(std::string_view name) override {
    std::lock_guard lock(sperre_);
    const auto it = inhalt_.find(std::string(name));
    if (it == inhalt_.end() || it->second.empty()) return std::nullopt;
    return it->second;
  }
  std::expected<void, std::string> schreibe(std::string_view name, std::string_view token) override {
    std::lock_guard lock(sperre_);
    if (verweigert_.contains(std::string(name))) return std::unexpected("Anmeldeinformationsspeicher: verweigert");
    inhalt_[std::string(name)] = std::string(token);
    return {};
  }
  void loesche(std::string_view name) override {
    std::lock_guard lock(sperre_);
    inhalt_.erase(std::string(name));
  }

  void verweigere(std::string name) {
    std::lock_guard lock(sperre_);
    verweigert_.insert(std::move(name));
  }
  // Everything stored, empty tokens included.
  std::map<std::string, std::string> inhalt() const {
    std::lock_guard lock(sperre_);
    return inhalt_;
  }

 private:
  mutable std::mutex sperre_;
  std::map<std::string, std::string> inhalt_;  // guarded by sperre_
  std::set<std::string> verweigert_;           // guarded by sperre_
};

}  // namespace test
