#include "commons/workers/keyed_workers.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iostream>
#include <map>
#include <new>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "errors/caught.h"

namespace {

using namespace std::chrono_literals;

std::unique_ptr<workers::KeyedWorkers> Started(std::size_t workers, std::size_t queue_depth) {
  auto started = workers::KeyedWorkers::Start(workers, queue_depth);
  EXPECT_TRUE(started) << started.error().message();
  return started ? std::move(*started) : nullptr;
}

std::string Key(int number) { return fmt::format("k{}", number); }

// Jobs of chains that cross: each holds two or three of 23 keys. Per key, the
// jobs must run one at a time, in the order handed in, whichever workers run
// them.
TEST(KeyedWorkersTest, JobsThatShareAKeyRunOneAtATimeInTheOrderHandedIn) {
  std::mutex mutex;
  std::map<std::string, std::vector<int>> order;  // by key
  std::map<std::string, int> running;             // by key
  std::set<std::size_t> used;
  int overlaps = 0;
  {
    auto pool = Started(4, 2);
    ASSERT_NE(pool, nullptr);
    for (int i = 0; i < 2000; ++i) {
      std::vector<std::string> keys = {Key(i % 23), Key((i * 7) % 23)};
      if (i % 5 == 0) keys.push_back(Key((i / 5) % 23));
      pool->Submit(keys, [&, keys, i](std::size_t worker) {
        std::set<std::string> distinct(keys.begin(), keys.end());
        {
          std::lock_guard lock(mutex);
          used.insert(worker);
          for (const std::string& key : distinct) {
            order[key].push_back(i);
            if (++running[key] > 1) ++overlaps;
          }
        }
        std::this_thread::sleep_for(20us);
        std::lock_guard lock(mutex);
        for (const std::string& key : distinct) --running[key];
      });
    }
    EXPECT_TRUE(pool->Finish());
  }
  EXPECT_EQ(overlaps, 0);
  ASSERT_EQ(order.size(), 23u);
  for (const auto& [key, jobs] : order) EXPECT_TRUE(std::is_sorted(jobs.begin(), jobs.end())) << key;
  EXPECT_GT(used.size(), 1u) << "every job ran on one of four workers";
}

TEST(KeyedWorkersTest, JobsWithoutAKeyInCommonRunSideBySide) {
  auto pool = Started(2, 1);
  ASSERT_NE(pool, nullptr);
  std::promise<void> second_ran;
  std::future<void> second_done = second_ran.get_future();
  std::atomic<bool> first_saw_second{false};
  // The first job waits for the second: it finishes in time only if both run at once.
  pool->Submit({"a"}, [&](std::size_t) { first_saw_second = second_done.wait_for(20s) == std::future_status::ready; });
  pool->Submit({"b"}, [&](std::size_t) { second_ran.set_value(); });
  EXPECT_TRUE(pool->Finish());
  EXPECT_TRUE(first_saw_second);
}

// A job that holds no key a queued or running job holds goes to the worker
// with the fewest jobs: eight held at a gate spread two to each of four.
TEST(KeyedWorkersTest, AJobWithNoKeyHeldGoesToTheLeastBusyWorker) {
  auto pool = Started(4, 8);
  ASSERT_NE(pool, nullptr);
  std::promise<void> open_gate;
  std::shared_future<void> gate = open_gate.get_future().share();
  std::mutex mutex;
  std::map<std::size_t, int> per_worker;
  for (int i = 0; i < 8; ++i) {
    pool->Submit({Key(i)}, [&, gate](std::size_t worker) {
      gate.wait();
      std::lock_guard lock(mutex);
      ++per_worker[worker];
    });
  }
  open_gate.set_value();
  EXPECT_TRUE(pool->Finish());
  EXPECT_EQ(per_worker, (std::map<std::size_t, int>{{0, 2}, {1, 2}, {2, 2}, {3, 2}}));
}

// "a" is held on one worker and "b" on another: a job of both waits to be
// handed in until one of them lets go, then runs after the other's job, on
// its worker.
TEST(KeyedWorkersTest, AJobWhoseKeysAreHeldOnTwoWorkersWaitsUntilOneLetsGo) {
  auto pool = Started(2, 4);
  ASSERT_NE(pool, nullptr);
  std::promise<void> open_a;
  std::promise<void> open_b;
  std::shared_future<void> gate_a = open_a.get_future().share();
  std::shared_future<void> gate_b = open_b.get_future().share();
  std::mutex mutex;
  std::vector<std::string> ran;
  std::map<std::string, std::size_t> worker_of;
  const auto note = [&](const std::string& name, std::size_t worker) {
    std::lock_guard lock(mutex);
    ran.push_back(name);
    worker_of[name] = worker;
  };
  pool->Submit({"a"}, [&, gate_a](std::size_t worker) {
    gate_a.wait();
    note("a", worker);
  });
  pool->Submit({"b"}, [&, gate_b](std::size_t worker) {
    gate_b.wait();
    note("b", worker);
  });
  std::atomic<bool> handed_in{false};
  std::thread feeder([&] {
    pool->Submit({"b", "a"}, [&](std::size_t worker) { note("both", worker); });
    handed_in = true;
  });
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(handed_in) << "handed in while both keys were held on two workers";
  open_a.set_value();
  feeder.join();
  EXPECT_TRUE(handed_in);
  open_b.set_value();
  EXPECT_TRUE(pool->Finish());
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "both"}));
  EXPECT_EQ(worker_of["both"], worker_of["b"]);
}

TEST(KeyedWorkersTest, SubmitWaitsWhileTheWorkersQueueIsFull) {
  auto pool = Started(1, 1);
  ASSERT_NE(pool, nullptr);
  std::promise<void> open_gate;
  std::shared_future<void> gate = open_gate.get_future().share();
  std::atomic<int> submitted{0};
  std::thread feeder([&] {
    for (int i = 0; i < 3; ++i) {
      pool->Submit({Key(i)}, [gate](std::size_t) { gate.wait(); });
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

TEST(KeyedWorkersTest, AbandonDropsQueuedJobsAndLaterOnes) {
  auto pool = Started(1, 8);
  ASSERT_NE(pool, nullptr);
  std::atomic<int> ran{0};
  std::promise<void> open_gate;
  std::shared_future<void> gate = open_gate.get_future().share();
  pool->Submit({"k"}, [&, gate](std::size_t) {
    gate.wait();
    ++ran;
    pool->Abandon();
  });
  for (int i = 0; i < 5; ++i) pool->Submit({"k"}, [&](std::size_t) { ++ran; });
  open_gate.set_value();
  EXPECT_TRUE(pool->Finish());
  pool->Submit({"k"}, [&](std::size_t) { ++ran; });
  EXPECT_EQ(ran.load(), 1);
}

// A job that throws ends the workers as Abandon does, on whichever worker it
// ran, and Finish gives what it threw as an error: nothing ends the process.
TEST(KeyedWorkersTest, AJobThatThrowsEndsTheWorkersWithAnError) {
  auto pool = Started(2, 8);
  ASSERT_NE(pool, nullptr);
  std::atomic<int> ran{0};
  std::promise<void> open_gate;
  std::shared_future<void> gate = open_gate.get_future().share();
  pool->Submit({"k"}, [gate](std::size_t) {
    gate.wait();
    throw std::bad_alloc();
  });
  for (int i = 0; i < 5; ++i) pool->Submit({"k"}, [&](std::size_t) { ++ran; });
  open_gate.set_value();
  const Status finished = pool->Finish();
  ASSERT_FALSE(finished);
  EXPECT_TRUE(errors::Is(finished.error(), errors::ErrOutOfMemory)) << finished.error().message();
  EXPECT_EQ(ran.load(), 0) << "jobs queued behind the one that threw still ran";
  pool->Submit({"k"}, [&](std::size_t) { ++ran; });
  EXPECT_EQ(ran.load(), 0);
  EXPECT_FALSE(pool->Finish()) << "a second Finish forgot the failure";
}

TEST(KeyedWorkersTest, DrainWaitsForEveryJobAndTheWorkersTakeMoreAfterIt) {
  auto pool = Started(3, 2);
  ASSERT_NE(pool, nullptr);
  std::atomic<int> ran{0};
  for (int round = 1; round <= 2; ++round) {
    for (int i = 0; i < 12; ++i) {
      pool->Submit({}, [&](std::size_t) {
        std::this_thread::sleep_for(1ms);
        ++ran;
      });
    }
    ASSERT_TRUE(pool->Drain());
    EXPECT_EQ(ran.load(), 12 * round);
  }
  // A job that threw is the next Drain's failure.
  pool->Submit({}, [](std::size_t) { throw std::bad_alloc(); });
  const Status drained = pool->Drain();
  ASSERT_FALSE(drained);
  EXPECT_TRUE(errors::Is(drained.error(), errors::ErrOutOfMemory)) << drained.error().message();
  EXPECT_FALSE(pool->Finish());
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
// another status when the limit cannot be set, every thread started or the
// error does not wrap ErrResourceRefused.
[[noreturn]] void StartTooManyThreadsForTheAddressSpace() {
  const std::uint64_t mapped = MappedBytes();
  const rlimit limit{.rlim_cur = mapped + (16 << 20), .rlim_max = RLIM_INFINITY};
  if (mapped == 0 || setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
  auto started = workers::KeyedWorkers::Start(64, 1);
  if (started) std::_Exit(3);
  // Wrapped so that the failure's hint names the limits to raise.
  if (!errors::Is(started.error(), errors::ErrResourceRefused)) std::_Exit(4);
  std::cerr << started.error().message();
  std::_Exit(0);
}

TEST(KeyedWorkersDeathTest, AThreadTheSystemCannotGiveIsAnErrorAndTheOthersStop) {
  EXPECT_EXIT(StartTooManyThreadsForTheAddressSpace(), ::testing::ExitedWithCode(0),
              "^start worker thread [0-9]+ of 64: Resource temporarily unavailable$");
}

}  // namespace
