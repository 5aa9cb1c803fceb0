// Tandorel as it ships, but with the stand-in encoder instead of Media Foundation's AAC encoder,
// which Wine lacks: the test run's chunks then really reach the service. Never shipped.

#include <windows.h>

#include <memory>

#include "tests/gemeinsam/attrappen.hpp"
#include "win/app/app.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  ExitProcess(static_cast<UINT>(
      win::app::ausfuehren([](const std::filesystem::path&) { return std::make_shared<test::ProbeFabrik>(); })));
}
