#pragma once
// Whole files for tests, read and written as bytes.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace test {

// Empty for a file that cannot be read.
inline std::string lesen(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void schreiben(const std::filesystem::path& p, std::string_view inhalt) {
  std::ofstream(p, std::ios::binary) << inhalt;
}

}  // namespace test
