// Removing a work folder's tree: however deep, without following links.

#include "commons/fsutil/remove_tree.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "commons/fsutil/file_descriptor.h"
#include "scratch_dir.h"

namespace fsutil {
namespace {

namespace fs = std::filesystem;

// `levels` folders one inside the other below `root`, a file in each, made
// through descriptors (the path of the deepest is longer than PATH_MAX).
void MakeDeepTree(const fs::path& root, int levels) {
  fs::create_directory(root);
  FileDescriptor current(::open(root.c_str(), O_RDONLY | O_DIRECTORY));
  ASSERT_TRUE(current.valid());
  for (int level = 0; level < levels; ++level) {
    FileDescriptor file(::openat(current.get(), "f", O_WRONLY | O_CREAT, 0600));
    ASSERT_TRUE(file.valid());
    ASSERT_EQ(::mkdirat(current.get(), "folder-with-a-long-name", 0700), 0);
    FileDescriptor next(::openat(current.get(), "folder-with-a-long-name", O_RDONLY | O_DIRECTORY));
    ASSERT_TRUE(next.valid());
    current = std::move(next);
  }
}

// Lowers the open-file limit for one test and puts it back afterwards.
class ScopedOpenFileLimit {
 public:
  explicit ScopedOpenFileLimit(rlim_t limit) {
    ::getrlimit(RLIMIT_NOFILE, &old_);
    rlimit lowered = old_;
    lowered.rlim_cur = limit;
    ::setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~ScopedOpenFileLimit() { ::setrlimit(RLIMIT_NOFILE, &old_); }

 private:
  rlimit old_{};
};

// The highest descriptor this process has open now, plus one.
rlim_t OpenFilesNow() {
  rlim_t highest = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    highest = std::max<rlim_t>(highest, std::stoul(entry.path().filename().string()) + 1);
  }
  return highest;
}

TEST(RemoveTreeTest, ATreeDeeperThanTheOpenFileLimitGoesAway) {
  auto dir = testsupport::ScratchDir::Create("remove-tree");
  ASSERT_TRUE(dir) << dir.error().message();
  const fs::path root = fs::path((*dir)->path()) / "work";
  MakeDeepTree(root, 1100);

  // A walk that kept a descriptor per level would run out some 30 levels down.
  const rlim_t lowered = OpenFilesNow() + 32;
  const ScopedOpenFileLimit limit(lowered);
  rlimit in_force{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &in_force), 0);
  ASSERT_EQ(in_force.rlim_cur, lowered) << "the open-file limit was not lowered";
  const Status removed = RemoveTree(root.string());

  ASSERT_TRUE(removed) << removed.error().message();
  EXPECT_FALSE(fs::exists(fs::symlink_status(root)));
}

// A wide folder, as a backup's vpack folders are: each subfolder, with what
// it holds, goes.
TEST(RemoveTreeTest, AWideTreeGoesAway) {
  auto dir = testsupport::ScratchDir::Create("remove-tree");
  ASSERT_TRUE(dir) << dir.error().message();
  const fs::path root = fs::path((*dir)->path()) / "work";
  for (int i = 0; i < 2000; ++i) {
    const fs::path folder = root / ("folder-" + std::to_string(i));
    fs::create_directories(folder / "inner" / "innermost");
    std::ofstream(folder / "file") << i;
    std::ofstream(folder / "inner" / "innermost" / "file") << i;
  }
  std::ofstream(root / "file") << "top";

  const Status removed = RemoveTree(root.string());

  ASSERT_TRUE(removed) << removed.error().message();
  EXPECT_FALSE(fs::exists(fs::symlink_status(root)));
}

TEST(RemoveTreeTest, LinksAreRemovedAndWhatTheyPointAtStays) {
  auto dir = testsupport::ScratchDir::Create("remove-tree");
  ASSERT_TRUE(dir) << dir.error().message();
  const fs::path outside = fs::path((*dir)->path()) / "outside";
  fs::create_directories(outside / "kept");
  std::ofstream(outside / "kept" / "file") << "kept";
  const fs::path root = fs::path((*dir)->path()) / "work";
  fs::create_directories(root / "data");
  fs::create_directory_symlink(outside, root / "data" / "to-folder");
  fs::create_symlink(outside / "kept" / "file", root / "to-file");
  fs::create_symlink(outside, fs::path((*dir)->path()) / "link-as-root");

  for (const fs::path& path : {root, fs::path((*dir)->path()) / "link-as-root"}) {
    SCOPED_TRACE(path);
    const Status removed = RemoveTree(path.string());
    ASSERT_TRUE(removed) << removed.error().message();
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
  }
  EXPECT_TRUE(fs::is_regular_file(outside / "kept" / "file"));
}

TEST(RemoveTreeTest, WhatIsNotThereIsRemovedAlready) {
  auto dir = testsupport::ScratchDir::Create("remove-tree");
  ASSERT_TRUE(dir) << dir.error().message();
  EXPECT_TRUE(RemoveTree((fs::path((*dir)->path()) / "missing").string()));
}

}  // namespace
}  // namespace fsutil
