// The version gate: which generation of target a release is.

#include "vx8importer/run/version_gate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vx8importer {
namespace {

// An added fourth part, as in 10.0.2508.0, does not change the generation.
TEST(VersionGateTest, ReleasesFrom10_0_2508OnAreTheNewerGeneration) {
  struct Case {
    std::string version;
    TargetGeneration generation;
  };
  // 9.9.9999 is the older generation although 9999 is above 2508, so the last number cannot decide
  // alone; the leading ones count first.
  const std::vector<Case> cases = {
      {"10.0.2503", TargetGeneration::kBefore2508}, {"10.0.2507", TargetGeneration::kBefore2508},
      {"10.0.2508", TargetGeneration::kFrom2508},   {"10.1.2508", TargetGeneration::kFrom2508},
      {"10.3.2511", TargetGeneration::kFrom2508},   {"9.9.9999", TargetGeneration::kBefore2508},
      {"10.0.2508.0", TargetGeneration::kFrom2508},
  };
  for (const Case& c : cases) {
    auto generation = TargetGenerationOf(c.version);
    ASSERT_TRUE(generation.has_value()) << c.version << ": " << generation.error().message();
    EXPECT_EQ(*generation, c.generation) << c.version;
  }
  // A part that is not a number gives an error, not a default generation.
  EXPECT_FALSE(TargetGenerationOf("10.x.2508").has_value());
}

}  // namespace
}  // namespace vx8importer
