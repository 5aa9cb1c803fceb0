// COM and Media Foundation for the whole test binary, as the program sets them up at start.

#include <gtest/gtest.h>
#include <windows.h>
#include <mfapi.h>
#include <objbase.h>

namespace {

class Plattform : public ::testing::Environment {
 public:
  void SetUp() override {
    com_ = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ASSERT_TRUE(SUCCEEDED(com_)) << std::hex << com_;
    mf_ = MFStartup(MF_VERSION, MFSTARTUP_FULL);
    ASSERT_TRUE(SUCCEEDED(mf_)) << std::hex << mf_;
  }
  void TearDown() override {
    if (SUCCEEDED(mf_)) MFShutdown();
    if (SUCCEEDED(com_)) CoUninitialize();
  }

 private:
  HRESULT com_ = E_FAIL;
  HRESULT mf_ = E_FAIL;
};

[[maybe_unused]] ::testing::Environment* const PLATTFORM = ::testing::AddGlobalTestEnvironment(new Plattform);

}  // namespace
