// Stopping a folder's writers: Close waits for the change in progress, and
// nothing passes afterwards.

#include "commons/fsutil/write_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace fsutil {
namespace {

using namespace std::chrono_literals;

TEST(WriteGateTest, CloseWaitsForThePassInProgressAndRefusesLaterOnes) {
  WriteGate gate;
  auto pass = gate.Enter();
  ASSERT_TRUE(pass.has_value());
  EXPECT_TRUE(gate.Enter().has_value()) << "passes are shared";

  std::atomic<bool> closed = false;
  std::thread closer([&] {
    gate.Close();
    closed = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(closed) << "Close returned while a change was still being made";
  pass.reset();
  closer.join();

  EXPECT_TRUE(closed);
  EXPECT_FALSE(gate.Enter().has_value());
}

}  // namespace
}  // namespace fsutil
