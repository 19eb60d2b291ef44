// One run per installation: the lock refuses a second holder, names the
// first, and goes with a process however it ends.

#include "vx8importer/run/run_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "commons/fsutil/file_descriptor.h"
#include "scratch_dir.h"

extern char** environ;

namespace vx8importer {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class RunLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dir = testsupport::ScratchDir::Create("run-lock");
    ASSERT_TRUE(dir) << dir.error().message();
    dir_ = std::move(*dir);
    path_ = (fs::path(dir_->path()) / "vx8importer.lock").string();
  }
  std::unique_ptr<testsupport::ScratchDir> dir_;
  std::string path_;
};

TEST_F(RunLockTest, ASecondRunIsRefusedWithTheFirstOnesPidUntilTheFirstEnds) {
  {
    auto first = RunLock::Acquire(path_);
    ASSERT_TRUE(first) << first.error().message();
    // Another open of the file, as a second process makes: flock refuses it
    // even within one process.
    auto second = RunLock::Acquire(path_);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message(),
              "another vx8importer run is in progress (pid " + std::to_string(::getpid()) + ")");
  }
  auto after = RunLock::Acquire(path_);
  EXPECT_TRUE(after) << after.error().message();
}

// A holder killed with SIGKILL frees the lock by dying. The holder here is
// a shell that locks the file with flock(1) and becomes `sleep`, so it
// writes no pid, and the file still names an earlier run that has ended
// (no pid gets that high): a holder that has not written its pid yet.
TEST_F(RunLockTest, AKilledHolderLeavesTheLockFree) {
  std::ofstream(path_) << "999999999\n";
  std::vector<std::string> argv_text{"sh", "-c", R"(exec 9>>"$0" && flock 9 && exec sleep 60)", path_};
  std::vector<char*> argv;
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t holder = -1;
  ASSERT_EQ(::posix_spawnp(&holder, "sh", nullptr, nullptr, argv.data(), environ), 0);
  bool held = false;
  for (int tries = 0; !held && tries < 1000; ++tries) {
    const fsutil::FileDescriptor probe(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    held = probe.valid() && ::flock(probe.get(), LOCK_SH | LOCK_NB) != 0;
    if (!held) std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(held);

  auto refused = RunLock::Acquire(path_);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "another vx8importer run is in progress (pid unknown)");

  ::kill(holder, SIGKILL);
  ASSERT_EQ(::waitpid(holder, nullptr, 0), holder);
  auto after = RunLock::Acquire(path_);
  EXPECT_TRUE(after) << after.error().message();
}

TEST_F(RunLockTest, ALinkInPlaceOfTheFileIsRefused) {
  const fs::path target = fs::path(dir_->path()) / "elsewhere";
  std::ofstream(target) << "kept";
  fs::create_symlink(target, path_);

  auto lock = RunLock::Acquire(path_);

  ASSERT_FALSE(lock);
  EXPECT_TRUE(lock.error().message().starts_with("open run lock " + path_ + ": ")) << lock.error().message();
  std::ifstream in(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept");
}

}  // namespace
}  // namespace vx8importer
