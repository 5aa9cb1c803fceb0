#pragma once
// Sends the log into a fresh folder for one test and reads its lines back without time stamps.

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "kern/protokoll.hpp"
#include "tests/gemeinsam/temp_ordner.hpp"

namespace test {

class Mitschrift {
 public:
  Mitschrift() { kern::protokoll::setze_ordner(ordner_.pfad()); }
  ~Mitschrift() {
    std::lock_guard lock(kern::protokoll::DATEI.sperre);
    kern::protokoll::DATEI.pfad.reset();
  }
  Mitschrift(const Mitschrift&) = delete;
  Mitschrift& operator=(const Mitschrift&) = delete;

  // Each line without its "YYYY-MM-DDThh:mm:ss.mmmZ " stamp.
  std::vector<std::string> zeilen() const {
    std::vector<std::string> liste;
    std::ifstream datei(ordner_.pfad() / "protokoll.log", std::ios::binary);
    for (std::string zeile; std::getline(datei, zeile);) liste.push_back(zeile.size() > 25 ? zeile.substr(25) : zeile);
    return liste;
  }

  // Lines that begin with `anfang`.
  std::vector<std::string> mit(const std::string& anfang) const {
    std::vector<std::string> liste;
    for (auto& z : zeilen())
      if (z.starts_with(anfang)) liste.push_back(z);
    return liste;
  }

 private:
  TempOrdner ordner_;
};

}  // namespace test
