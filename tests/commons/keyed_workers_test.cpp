#include "commons/workers/keyed_workers.h"

#include <sys/resource.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Two keys that land on different workers of `workers`.
std::pair<std::string, std::string> KeysOnTwoWorkers(const workers::KeyedWorkers& workers) {
  const std::string first = "key-0";
  for (int i = 1;; ++i) {
    std::string other = "key-" + std::to_string(i);
    if (workers.WorkerOf(other) != workers.WorkerOf(first)) return {first, other};
  }
}

TEST(KeyedWorkersTest, JobsOfOneKeyRunInOrderOnOneWorker) {
  struct Seen {
    std::vector<int> order;
    std::set<std::size_t> workers;
  };
  std::mutex mutex;
  std::map<std::string, Seen> seen;
  {
    auto started = workers::KeyedWorkers::Start(4, 2);
    ASSERT_TRUE(started) << started.error().message();
    workers::KeyedWorkers& pool = **started;
    for (int i = 0; i < 2000; ++i) {
      const std::string key = "deployment-" + std::to_string(i % 23);
      pool.Submit(key, [&, key, i](std::size_t worker) {
        std::lock_guard lock(mutex);
        seen[key].order.push_back(i);
        seen[key].workers.insert(worker);
      });
    }
    pool.Finish();
  }
  ASSERT_EQ(seen.size(), 23u);
  std::set<std::size_t> used;
  std::size_t ran = 0;
  for (const auto& [key, record] : seen) {
    ran += record.order.size();
    EXPECT_TRUE(std::is_sorted(record.order.begin(), record.order.end())) << key;
    EXPECT_EQ(record.workers.size(), 1u) << key;
    used.insert(*record.workers.begin());
  }
  EXPECT_EQ(ran, 2000u);
  EXPECT_GT(used.size(), 1u) << "23 keys all landed on one of four workers";
}

TEST(KeyedWorkersTest, JobsOfDifferentWorkersRunSideBySide) {
  auto started = workers::KeyedWorkers::Start(2, 1);
  ASSERT_TRUE(started) << started.error().message();
  workers::KeyedWorkers& pool = **started;
  const auto [first, second] = KeysOnTwoWorkers(pool);
  std::promise<void> second_ran;
  std::future<void> second_done = second_ran.get_future();
  std::atomic<bool> first_saw_second{false};
  // The first job waits for the second: it finishes in time only if both run at once.
  pool.Submit(first, [&](std::size_t) { first_saw_second = second_done.wait_for(20s) == std::future_status::ready; });
  pool.Submit(second, [&](std::size_t) { second_ran.set_value(); });
  pool.Finish();
  EXPECT_TRUE(first_saw_second);
}

TEST(KeyedWorkersTest, SubmitWaitsWhileTheWorkersQueueIsFull) {
  auto started = workers::KeyedWorkers::Start(1, 1);
  ASSERT_TRUE(started) << started.error().message();
  workers::KeyedWorkers& pool = **started;
  std::promise<void> open_gate;
  std::shared_future<void> gate = open_gate.get_future().share();
  std::atomic<int> submitted{0};
  std::thread feeder([&] {
    for (int i = 0; i < 3; ++i) {
      pool.Submit("k", [gate](std::size_t) { gate.wait(); });
      ++submitted;
    }
  });
  // One job runs (held at the gate) and one waits in the queue: the third has no room.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(submitted.load(), 2);
  open_gate.set_value();
  feeder.join();
  EXPECT_EQ(submitted.load(), 3);
}

// The address space this process has mapped so far, from /proc.
std::uint64_t MappedBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmSize:")) return std::stoull(line.substr(7)) * 1024;
  }
  return 0;
}

// With 16 MiB more of address space than is mapped, the stacks of 64 threads
// cannot fit: starts them, prints the error and exits with 0, or exits with
// another status when the limit cannot be set or every thread started.
[[noreturn]] void StartTooManyThreadsForTheAddressSpace() {
  const std::uint64_t mapped = MappedBytes();
  const rlimit limit{.rlim_cur = mapped + (16 << 20), .rlim_max = RLIM_INFINITY};
  if (mapped == 0 || setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
  auto started = workers::KeyedWorkers::Start(64, 1);
  if (started) std::_Exit(3);
  std::cerr << started.error().message();
  std::_Exit(0);
}

TEST(KeyedWorkersDeathTest, AThreadTheSystemCannotGiveIsAnErrorAndTheOthersStop) {
  EXPECT_EXIT(StartTooManyThreadsForTheAddressSpace(), ::testing::ExitedWithCode(0),
              "^start worker thread [0-9]+ of 64: Resource temporarily unavailable$");
}

TEST(KeyedWorkersTest, AbandonDropsQueuedJobsAndLaterOnes) {
  auto started = workers::KeyedWorkers::Start(1, 8);
  ASSERT_TRUE(started) << started.error().message();
  workers::KeyedWorkers& pool = **started;
  std::atomic<int> ran{0};
  std::promise<void> open_gate;
  std::shared_future<void> gate = open_gate.get_future().share();
  pool.Submit("k", [&, gate](std::size_t) {
    gate.wait();
    ++ran;
    pool.Abandon();
  });
  for (int i = 0; i < 5; ++i) pool.Submit("k", [&](std::size_t) { ++ran; });
  open_gate.set_value();
  pool.Finish();
  pool.Submit("k", [&](std::size_t) { ++ran; });
  EXPECT_EQ(ran.load(), 1);
}

}  // namespace
