/*
 * Registers the platform's startup with GoogleTest during static initialization, before any test
 * runs.
 */
#include "faults_fixture.h"

namespace faults {

void PlatformEnvironment::SetUp() {
  auto platform = FaultPlatform::Start();
  ASSERT_TRUE(platform) << platform.error().message();
  platform_ = std::move(*platform);
}

namespace {

// GoogleTest takes ownership and deletes the environment.
[[maybe_unused]] const auto* const kPlatform = ::testing::AddGlobalTestEnvironment(new PlatformEnvironment);

}  // namespace
}  // namespace faults
