// The vector width in force: the processor's widest, narrowed by FLOOR_VECTOR_BITS or by a
// test, never wider than the processor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vector_width.hpp"

namespace {

// The width a kernel runs at, as the kernel itself sees it.
int widthOfTheBuild() {
  return floatmath::atVectorWidth([](auto build) { return decltype(build)::kBits; });
}

}  // namespace

TEST(VectorWidth, AForcedWidthStaysWithinTheProcessorAndIsPutBack) {
  const int widest = floatmath::processorVectorBits();
  ASSERT_TRUE(widest == 512 || widest == 256 || widest == 128) << widest;
  const int setting = floatmath::vectorBits();
  const int before = floatmath::forceVectorBits(256);
  EXPECT_EQ(before, 0);
  for (int bits : {512, 256, 128}) {
    EXPECT_EQ(floatmath::forceVectorBits(bits), bits == 512 ? 256 : bits * 2);
    EXPECT_EQ(floatmath::vectorBits(), std::min(bits, widest)) << bits;
#if FLOOR_VECTOR_BUILDS
    EXPECT_EQ(widthOfTheBuild(), std::min(bits, widest)) << bits;
#else
    EXPECT_EQ(widthOfTheBuild(), floatmath::kPlainVectorBits);
#endif
  }
  // A width that is none of the three, like 0, puts the setting back.
  floatmath::forceVectorBits(384);
  EXPECT_EQ(floatmath::vectorBits(), setting);
}

// Run with FLOOR_VECTOR_BITS set (floatmath/CMakeLists.txt): a known width narrows the
// processor's, anything else is reported in one line and leaves the processor's widest.
TEST(VectorWidth, TheSettingNarrowsTheWidthOrIsReported) {
  const char* text = std::getenv("FLOOR_VECTOR_BITS");
  if (text == nullptr) GTEST_SKIP() << "FLOOR_VECTOR_BITS is not set";
  const int widest = floatmath::processorVectorBits();
  testing::internal::CaptureStderr();
  const int bits = floatmath::vectorBits();
  EXPECT_EQ(floatmath::vectorBits(), bits);  // read once
  const std::string warning = testing::internal::GetCapturedStderr();
  if (std::strcmp(text, "256") == 0) {
    EXPECT_EQ(bits, std::min(256, widest));
    EXPECT_EQ(warning, "");
  } else {
    EXPECT_EQ(bits, widest);
    EXPECT_EQ(warning, "warning: FLOOR_VECTOR_BITS=" + std::string(text) + " is not 512, 256 or 128; the kernels run " +
                           std::to_string(widest) + " bits wide\n");
  }
}
