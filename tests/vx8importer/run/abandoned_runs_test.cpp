// What a run sweeps at its start: the work folders and driver segments of
// runs that died, and nothing that a living run holds or that is not the
// tool's.

#include "vx8importer/run/abandoned_runs.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "products_log_capture.h"
#include "scoped_env.h"
#include "scratch_dir.h"
#include "vx8importer/run/work_folder.h"

extern char** environ;

namespace vx8importer {
namespace {

namespace fs = std::filesystem;
using ::testing::UnorderedElementsAre;

// The pid of a process that has ended.
pid_t EndedProcess() {
  char program[] = "true";
  char* argv[] = {program, nullptr};
  pid_t pid = -1;
  if (::posix_spawnp(&pid, "true", nullptr, nullptr, argv, environ) != 0) return -1;
  ::waitpid(pid, nullptr, 0);
  return pid;
}

void Touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "-----BEGIN PRIVATE KEY-----";
}

TEST(SweepAbandonedRunsTest, RemovesOnlyWhatNoLivingRunHolds) {
  auto dir = testsupport::ScratchDir::Create("sweep");
  ASSERT_TRUE(dir) << dir.error().message();
  const fs::path temp = fs::path((*dir)->path()) / "tmp";
  const fs::path segments = fs::path((*dir)->path()) / "shm";
  const fs::path outside = fs::path((*dir)->path()) / "outside";
  fs::create_directories(temp);
  fs::create_directories(segments);
  Touch(outside / "kept.txt");

  const fs::path dead = temp / "vx8importer_20250101000000_dead01";
  Touch(dead / "unzipped" / "data" / "certificate.json");
  Touch(temp / "vx8importer_20250101000000_old" / "metadata.yml");  // older tools lock nothing
  Touch(temp / "vx8importer_a_file");
  Touch(temp / "other" / "file");
  fs::create_directory_symlink(outside, temp / "vx8importer_link");
  const testsupport::ScopedEnv tmpdir("TMPDIR", temp);
  auto living = WorkFolder::Create(std::chrono::system_clock::now());
  ASSERT_TRUE(living) << living.error().message();
  Touch(fs::path(living->path()) / "metadata.yml");

  // The previous run's segment, and one of another program that died.
  const pid_t previous_run = EndedProcess();
  const pid_t other_program = EndedProcess();
  ASSERT_GT(previous_run, 0);
  ASSERT_GT(other_program, 0);
  const fs::path previous_segment = segments / ("mongoc-" + std::to_string(previous_run));
  const fs::path other_segment = segments / ("mongoc-" + std::to_string(other_program));
  Touch(previous_segment);
  Touch(other_segment);

  auto log = testing::CaptureLog([&] { SweepAbandonedRuns(temp.string(), segments.string(), previous_run); });

  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(temp)) left.push_back(entry.path().filename());
  EXPECT_THAT(left, UnorderedElementsAre(fs::path(living->path()).filename().string(), "vx8importer_a_file", "other",
                                         "vx8importer_link"));
  EXPECT_TRUE(fs::exists(fs::path(living->path()) / "metadata.yml"));
  EXPECT_TRUE(fs::exists(outside / "kept.txt"));
  EXPECT_FALSE(fs::exists(previous_segment));
  EXPECT_TRUE(fs::exists(other_segment));

  std::vector<std::string> removed;
  for (const testing::LogLine& line : log) {
    EXPECT_EQ(line.level, "info") << line.raw;
    removed.push_back(line.msg + " " + line.entry.value("folder", line.entry.value("file", "")));
  }
  EXPECT_THAT(removed, UnorderedElementsAre(
                           "Removed work folder of an earlier run " + dead.string(),
                           "Removed work folder of an earlier run " + (temp / "vx8importer_20250101000000_old").string(),
                           "Removed database driver segment of an earlier run " + previous_segment.string()));
}

// A previous run that still lives (its pid taken by another process since)
// keeps its segment.
TEST(SweepAbandonedRunsTest, ALivingProcessKeepsItsSegment) {
  auto dir = testsupport::ScratchDir::Create("sweep");
  ASSERT_TRUE(dir) << dir.error().message();
  const fs::path segments = fs::path((*dir)->path()) / "shm";
  const fs::path living = segments / ("mongoc-" + std::to_string(::getppid()));
  Touch(living);

  auto log = testing::CaptureLog([&] { SweepAbandonedRuns((*dir)->path(), segments.string(), ::getppid()); });

  EXPECT_TRUE(fs::exists(living));
  EXPECT_TRUE(log.empty()) << testing::AllText(log);
}

}  // namespace
}  // namespace vx8importer
