// The run's work folder: private, unique, and gone with everything in it.

#include "vx8importer/run/work_folder.h"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "products_log_capture.h"
#include "scoped_env.h"

namespace vx8importer {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;
using ::testing::StartsWith;


// Checks where the work folder is made, how it is named and protected, and that it goes away. Each
// test points TMPDIR at a place of its choice through ScopedEnv; those that create a folder pass
// the fixed time kNow, so the date part of the name is known. The fixture gives each test its own
// temp_, removed afterwards.
class WorkFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "work_folder_test_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    temp_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(temp_); }
  std::string temp_;
};

// 2025-01-02T03:04:05Z
const auto kNow = std::chrono::system_clock::time_point(std::chrono::seconds(1735787045));

TEST_F(WorkFolderTest, RunsInTheSameSecondGetTheirOwnPrivateFolder) {
  // The trailing slash is deliberate: the paths expected below have a single slash before the
  // folder's name.
  const testsupport::ScopedEnv tmpdir("TMPDIR", temp_ + "/");
  auto first = WorkFolder::Create(kNow);
  auto second = WorkFolder::Create(kNow);
  ASSERT_TRUE(first.has_value()) << first.error().message();
  ASSERT_TRUE(second.has_value()) << second.error().message();

  EXPECT_NE(first->path(), second->path());
  for (const WorkFolder* folder : {&*first, &*second}) {
    EXPECT_THAT(folder->path(), MatchesRegex(temp_ + "/vx8importer_20250102030405_[A-Za-z0-9]{6}"));
    struct stat status {};
    ASSERT_EQ(::stat(folder->path().c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    // The mask also covers the set-ID and sticky bits, so the mode must be exactly 0700.
    EXPECT_EQ(status.st_mode & 07777, 0700u) << "the folder receives the decrypted backup";
  }
}

TEST_F(WorkFolderTest, GoesAwayWithAllItsContentAndSaysSo) {
  const testsupport::ScopedEnv tmpdir("TMPDIR", temp_);
  std::string path;
  auto log = testing::CaptureLog([&] {
    // The folder ends with the lambda, so its removal and the line about it fall within the
    // capture. The path is copied out first.
    auto folder = WorkFolder::Create(kNow);
    if (!folder) return;
    path = folder->path();
    std::filesystem::create_directories(path + "/unzipped/data");
    std::ofstream(path + "/unzipped/data/settings.json") << "{}";
    // Without write permission on this directory an ordinary user cannot delete the file in it, so
    // a plain recursive removal would fail here.
    std::filesystem::permissions(path + "/unzipped/data", std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::owner_exec);
  });

  ASSERT_FALSE(path.empty());
  EXPECT_FALSE(std::filesystem::exists(path));
  ASSERT_THAT(testing::LevelsAndMessages(log), ElementsAre("info Successfully cleaned up unzipped folder"))
      << testing::AllText(log);
  EXPECT_EQ(log[0].entry["folder"], path);
}

TEST_F(WorkFolderTest, TemporaryFolderComesFromTmpdir) {
  {
    const testsupport::ScopedEnv tmpdir("TMPDIR", std::nullopt);
    EXPECT_EQ(TempFolder(), "/tmp");
  }
  {
    // An empty value counts as unset, giving /tmp.
    const testsupport::ScopedEnv tmpdir("TMPDIR", "");
    EXPECT_EQ(TempFolder(), "/tmp");
  }
  {
    const testsupport::ScopedEnv tmpdir("TMPDIR", "/var//tmp/");
    // Repeated slashes become one and the last is dropped.
    EXPECT_EQ(TempFolder(), "/var/tmp");
  }
}

TEST_F(WorkFolderTest, AMissingTemporaryFolderIsAnErrorNamingThePath) {
  // The missing parent must not be created.
  const testsupport::ScopedEnv tmpdir("TMPDIR", temp_ + "/missing");
  auto folder = WorkFolder::Create(kNow);
  ASSERT_FALSE(folder.has_value());
  EXPECT_THAT(folder.error().message(),
              StartsWith("create output folder " + temp_ + "/missing/vx8importer_20250102030405_"));
}

}  // namespace
}  // namespace vx8importer
