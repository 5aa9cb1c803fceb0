#pragma once
// Reading a data folder's log in the tests: its lines without the time stamp.

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace test {

inline std::vector<std::string> protokoll(const std::filesystem::path& ordner) {
  std::ifstream datei(ordner / "protokoll.log", std::ios::binary);
  std::vector<std::string> zeilen;
  for (std::string z; std::getline(datei, z);) zeilen.push_back(z.size() > 25 ? z.substr(25) : z);
  return zeilen;
}

// The first line beginning with `anfang`.
inline std::optional<std::string> zeile_mit(const std::filesystem::path& ordner, std::string_view anfang) {
  for (auto& z : protokoll(ordner))
    if (z.starts_with(anfang)) return z;
  return std::nullopt;
}

inline bool im_protokoll(const std::filesystem::path& ordner, std::string_view anfang) {
  return zeile_mit(ordner, anfang).has_value();
}

}  // namespace test
