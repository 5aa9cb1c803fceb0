#include "win/app/app.hpp"

#include <filesystem>
#include <system_error>

#include "kern/protokoll.hpp"
#include "win/datenordner.hpp"

namespace win::app {

int ausfuehren() {
  const std::filesystem::path ordner = datenordner();
  // A folder that cannot be used shows itself when the store opens.
  std::error_code fehler;
  std::filesystem::create_directories(ordner, fehler);
  kern::protokoll::setze_ordner(ordner);
  return 0;
}

}  // namespace win::app
