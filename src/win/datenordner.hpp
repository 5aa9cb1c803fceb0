#pragma once

#include <filesystem>

namespace win {

// "TANDOREL_DATEN" when set and not empty, else "Tandorel" in LOCALAPPDATA (in the temporary
// folder when LOCALAPPDATA is not set at all). Neither creates nor checks the folder.
std::filesystem::path datenordner();

}  // namespace win
