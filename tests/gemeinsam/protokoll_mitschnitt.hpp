#pragma once
// Sends the log into a fresh folder for the life of this object, so a test can read what was logged.

#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "kern/protokoll.hpp"
#include "tests/gemeinsam/temp_ordner.hpp"

namespace test {

class Protokollmitschnitt {
 public:
  Protokollmitschnitt() { kern::protokoll::setze_ordner(ordner_.pfad()); }
  ~Protokollmitschnitt() {
    std::lock_guard lock(kern::protokoll::DATEI.sperre);
    kern::protokoll::DATEI.pfad.reset();
  }
  Protokollmitschnitt(const Protokollmitschnitt&) = delete;
  Protokollmitschnitt& operator=(const Protokollmitschnitt&) = delete;

  // The messages logged so far, without their time stamps.
  std::vector<std::string> zeilen() const {
    std::ifstream datei(ordner_.pfad() / "protokoll.log", std::ios::binary);
    std::vector<std::string> ergebnis;
    // "YYYY-MM-DDThh:mm:ss.mmmZ " before every message.
    constexpr std::size_t STEMPEL = 25;
    for (std::string zeile; std::getline(datei, zeile);) ergebnis.push_back(zeile.size() > STEMPEL ? zeile.substr(STEMPEL) : "");
    return ergebnis;
  }

  // The messages that begin with `anfang`.
  std::vector<std::string> mit(std::string_view anfang) const {
    std::vector<std::string> ergebnis;
    for (std::string& zeile : zeilen())
      if (zeile.starts_with(anfang)) ergebnis.push_back(std::move(zeile));
    return ergebnis;
  }

 private:
  TempOrdner ordner_;
};

}  // namespace test
