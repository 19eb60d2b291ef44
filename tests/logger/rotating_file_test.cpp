/*
 * Runs logger::RotatingFile in a temporary folder under a clock that moves only when a test moves
 * it, so the names of rotated files can be predicted to the millisecond. The usual path is to fill
 * RotatingFileOptions, write short lines, close the file and compare the whole folder with an
 * expected map from name to content. Because the entire map is compared, a stray, missing or
 * misnamed file fails a test just as wrong content does. Closing has to come before reading, as
 * clean-up may still be running until the object is destroyed.
 */
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "child_process.h"
#include "logger/rotating_file.h"

namespace {

using loggertest::ReadFile;
using loggertest::TempDir;
using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

// 2025-01-02T03:04:05.678Z
const Clock::time_point kRotationTime = Clock::from_time_t(1735787045) + 678ms;

// The files of a folder by name, with their content (gzip content unpacked).
std::map<std::string, std::string> Files(const std::filesystem::path& dir) {
  // An ordered map makes the comparison independent of the order in which the directory is listed.
  // Unpacked content stays under its .gz name, so one comparison covers both the renaming and the
  // data.
  std::map<std::string, std::string> files;
  for (const auto& item : std::filesystem::directory_iterator(dir)) {
    const std::string name = item.path().filename().string();
    if (!name.ends_with(".gz")) {
      files[name] = ReadFile(item.path());
      continue;
    }
    gzFile gz = gzopen(item.path().c_str(), "rb");
    std::string content;
    char buffer[4096];
    // gzread returns the number of bytes read, 0 at the end and -1 on an error. Both of the latter
    // end the loop, so a damaged archive shows up as content that is too short.
    for (int n; (n = gzread(gz, buffer, sizeof buffer)) > 0;) content.append(buffer, static_cast<std::size_t>(n));
    gzclose(gz);
    files[name] = content;
  }
  return files;
}

class RotatingFileTest : public ::testing::Test {
 protected:
  // The expected file names spell kRotationTime in UTC. tzset makes the C library take up the
  // changed TZ, so the zone of the machine cannot shift them.
  void SetUp() override { setenv("TZ", "UTC", 1), tzset(); }

  logger::RotatingFileOptions Options(std::int64_t max_size) {
    logger::RotatingFileOptions options;
    options.filename = dir_ / "app.log";
    options.max_size_bytes = max_size;
    // The lambda reads now_ through the fixture at each call, so a test can move the time after
    // the file has been constructed.
    options.now = [this] { return now_; };
    return options;
  }

  TempDir dir_;
  Clock::time_point now_ = kRotationTime;
};

TEST_F(RotatingFileTest, RotatesBeforeAWriteWouldPassTheMaximumAndLosesNothing) {
  auto file = std::make_unique<logger::RotatingFile>(Options(10));
  ASSERT_TRUE(file->Write("aaaa\n"));
  ASSERT_TRUE(file->Write("bbbb\n"));  // exactly 10 bytes: still the same file
  // Rotation happens in the next write, so the first backup carries this time, 03-04-06, and not
  // the time at which its lines were written.
  now_ += 1s;
  ASSERT_TRUE(file->Write("cc\n"));  // would make 13: the first file is rotated
  now_ += 1s;
  ASSERT_TRUE(file->Write("a line longer than the maximum\n"));  // goes whole into a file of its own
  file.reset();

  EXPECT_EQ(Files(dir_.path()), (std::map<std::string, std::string>{
                                    {"app-2025-01-02T03-04-06.678.log", "aaaa\nbbbb\n"},
                                    {"app-2025-01-02T03-04-07.678.log", "cc\n"},
                                    {"app.log", "a line longer than the maximum\n"},
                                }));
}

TEST_F(RotatingFileTest, AppendsToAnExistingFileAndRotatesItIfItIsFull) {
  // The temporary stream is destroyed at the end of the statement, which puts the 4 bytes on disk
  // before RotatingFile looks at them.
  std::ofstream(dir_ / "app.log") << "old\n";
  {
    // The bytes already there count towards the limit: 4 old plus 4 new make exactly 8. In the
    // second block 8 + 5 = 13 is too much, although that object has written nothing itself.
    logger::RotatingFile file(Options(8));
    ASSERT_TRUE(file.Write("new\n"));  // 8 bytes: fits
  }
  {
    logger::RotatingFile file(Options(8));
    ASSERT_TRUE(file.Write("more\n"));  // the full file from before is rotated first
  }
  EXPECT_EQ(Files(dir_.path()), (std::map<std::string, std::string>{
                                    {"app-2025-01-02T03-04-05.678.log", "old\nnew\n"},
                                    {"app.log", "more\n"},
                                }));
}

TEST_F(RotatingFileTest, RotationsWithinOneMillisecondKeepEveryFile) {
  // Each piece is 2 bytes and fills a file, so the second and third writes both rotate while the
  // clock stands still. The second rotation finds the name ending in .678 taken and uses .679
  // instead of overwriting it.
  auto file = std::make_unique<logger::RotatingFile>(Options(2));
  for (const char* piece : {"1\n", "2\n", "3\n"}) ASSERT_TRUE(file->Write(piece));
  file.reset();
  EXPECT_EQ(Files(dir_.path()), (std::map<std::string, std::string>{
                                    {"app-2025-01-02T03-04-05.678.log", "1\n"},
                                    {"app-2025-01-02T03-04-05.679.log", "2\n"},
                                    {"app.log", "3\n"},
                                }));
}

TEST_F(RotatingFileTest, KeepsTheNewestBackupsWithinCountAndAgeAndCompressesThem) {
  // Rotated files from earlier runs: two within the age limit, one beyond it,
  // and a file that only looks similar.
  const auto old_file = [&](const std::string& name, const std::string& content) {
    std::ofstream(dir_ / name) << content;
  };
  // Measured from 2025-01-02, this file and the one of 12-30 are within five days, while that of
  // 12-25 is eight days old. The files are all created just now, so only their names carry these
  // ages.
  old_file("app-2024-12-31T00-00-00.000.log", "two days old\n");
  old_file("app-2024-12-25T00-00-00.000.log.gz", "not really gzip, removed unread\n");
  old_file("app-2024-12-30T00-00-00.000.log", "three days old\n");
  old_file("app-notes.log", "not a rotated file\n");

  // Every line below is 4 bytes, so each write after the first causes one rotation.
  auto options = Options(4);
  // With "one" and "two" rotated, the file of 12-31 takes the third place. The one of 12-30 is
  // young enough but comes fourth, so it goes by count alone.
  options.max_backups = 3;
  options.max_age = 24h * 5;
  options.compress = true;
  auto file = std::make_unique<logger::RotatingFile>(options);
  ASSERT_TRUE(file->Write("one\n"));
  now_ += 1s;
  ASSERT_TRUE(file->Write("two\n"));  // rotates "one"
  now_ += 1s;
  ASSERT_TRUE(file->Write("six\n"));  // rotates "two"
  file.reset();  // waits for the clean-up

  // The three newest of five rotated files survive; the one older than five
  // days would have gone anyway; every survivor is compressed.
  EXPECT_EQ(Files(dir_.path()), (std::map<std::string, std::string>{
                                    {"app-2024-12-31T00-00-00.000.log.gz", "two days old\n"},
                                    {"app-2025-01-02T03-04-06.678.log.gz", "one\n"},
                                    {"app-2025-01-02T03-04-07.678.log.gz", "two\n"},
                                    {"app-notes.log", "not a rotated file\n"},
                                    {"app.log", "six\n"},
                                }));
}

TEST_F(RotatingFileTest, RemovesBackupsOlderThanTheMaximumAgeWhateverTheirCount) {
  std::ofstream(dir_ / "app-2024-11-01T00-00-00.000.log") << "two months old\n";
  std::ofstream(dir_ / "app-2024-12-20T00-00-00.000.log") << "thirteen days old\n";
  // The single 2-byte write stays far below 100, so no rotation takes place and age alone decides.
  // At 62 days the November file is past the limit of 30; the December file is at 13.
  auto options = Options(100);
  options.max_age = 24h * 30;
  auto file = std::make_unique<logger::RotatingFile>(options);
  ASSERT_TRUE(file->Write("x\n"));  // the first write looks at what is there
  file.reset();
  EXPECT_EQ(Files(dir_.path()), (std::map<std::string, std::string>{
                                    {"app-2024-12-20T00-00-00.000.log", "thirteen days old\n"},
                                    {"app.log", "x\n"},
                                }));
}

// A reconfigured logger opens the file anew while the previous one may still
// be writing: whichever opens first creates the file, the other appends to it.
TEST_F(RotatingFileTest, WritersOpeningTheSameNewFileAtOnceAllAppendToIt) {
  constexpr int kWriters = 4;
  // The outcome of a race varies from run to run, so the opening is repeated with a fresh folder
  // each time.
  constexpr int kRounds = 50;
  for (int round = 0; round < kRounds; ++round) {
    std::filesystem::remove_all(dir_ / "logs");
    // Four lines of 7 bytes come nowhere near 1 MiB, so a second file in the folder could not be
    // due to the size limit.
    auto options = Options(1 << 20);
    options.filename = dir_ / "logs/app.log";
    std::vector<std::unique_ptr<logger::RotatingFile>> files;
    for (int w = 0; w < kWriters; ++w) files.push_back(std::make_unique<logger::RotatingFile>(options));
    // Holds the threads back until all of them are running, so that their first writes overlap as
    // closely as possible.
    std::atomic<int> ready{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
      // The index is captured by value because the loop goes on changing it; the rest may be
      // captured by reference, since the threads are joined before it goes out of scope.
      writers.emplace_back([&, w] {
        ++ready;
        while (ready < kWriters) std::this_thread::yield();
        ASSERT_TRUE(files[w]->Write("line " + std::to_string(w) + "\n"));
      });
    }
    for (auto& writer : writers) writer.join();
    files.clear();

    const auto found = Files(dir_ / "logs");
    ASSERT_EQ(found.size(), 1u) << "round " << round << ": no file was moved aside";
    const std::string content = found.at("app.log");
    // The order of the lines depends on scheduling, so each is looked for separately.
    for (int w = 0; w < kWriters; ++w) {
      EXPECT_THAT(content, ::testing::HasSubstr("line " + std::to_string(w) + "\n")) << "round " << round;
    }
  }
}

TEST_F(RotatingFileTest, CreatesMissingFoldersAndReportsAFileItCannotOpen) {
  auto options = Options(100);
  options.filename = dir_ / "nested/deeper/app.log";
  {
    logger::RotatingFile file(options);
    ASSERT_TRUE(file.Write("x\n"));
  }
  EXPECT_EQ(ReadFile(dir_ / "nested/deeper/app.log"), "x\n");

  // A regular file where a folder is needed makes opening fail for every user, whereas missing
  // permissions would not stop root.
  std::ofstream(dir_ / "plain-file") << "";
  options.filename = dir_ / "plain-file/app.log";
  logger::RotatingFile file(options);
  const auto written = file.Write("lost\n");
  ASSERT_FALSE(written.has_value());
  EXPECT_THAT(written.error().message(), ::testing::HasSubstr(dir_ / "plain-file"));
}

}  // namespace
