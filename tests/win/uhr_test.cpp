/*
 * Brackets a 20 ms Sleep with two readings in seconds; 0.015 leaves room for early wake-up.
 */
#include "win/uhr.hpp"

#include <gtest/gtest.h>
#include <windows.h>

namespace win::uhr {
namespace {

TEST(Uhr, JetztSteigtMonoton) {
  const double a = jetzt();
  Sleep(20);
  const double b = jetzt();
  EXPECT_GT(a, 0.0);
  EXPECT_GE(b - a, 0.015);
  EXPECT_LT(b - a, 5.0);
}

}  // namespace
}  // namespace win::uhr
