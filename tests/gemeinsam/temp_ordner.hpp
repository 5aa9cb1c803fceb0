#pragma once
// A fresh folder per test, removed afterwards.

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace test {

class TempOrdner {
 public:
  TempOrdner() {
    std::random_device zufall;
    pfad_ = std::filesystem::temp_directory_path() / ("tandorel-test-" + std::to_string(zufall()) + "-" +
                                                      std::to_string(zufall()));
    std::filesystem::create_directories(pfad_);
  }
  ~TempOrdner() {
    std::error_code fehler;
    std::filesystem::remove_all(pfad_, fehler);
  }
  TempOrdner(const TempOrdner&) = delete;
  TempOrdner& operator=(const TempOrdner&) = delete;

  const std::filesystem::path& pfad() const { return pfad_; }

 private:
  std::filesystem::path pfad_;
};

}  // namespace test
