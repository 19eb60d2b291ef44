// The logger with a log file: structured lines go to the file, and the
// process's own standard output and error reach both the console and the file.

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "child_process.h"
#include "logger/logger.h"

namespace {

using loggertest::Lines;
using loggertest::ReadFile;
using loggertest::RunInChild;
using loggertest::TempDir;
using nlohmann::ordered_json;
using ::testing::HasSubstr;
using ::testing::Not;

// The messages of the JSON lines of a text; other lines are left out.
std::vector<std::string> Messages(const std::string& text) {
  std::vector<std::string> messages;
  for (const auto& line : Lines(text)) {
    // With exceptions turned off, a line that is not JSON gives a discarded value instead of a
    // throw. Printed text such as "12" would parse as a number, which is why the object check
    // follows.
    const auto parsed = ordered_json::parse(line, nullptr, false);
    if (!parsed.is_discarded() && parsed.is_object()) messages.push_back(parsed["msg"]);
  }
  return messages;
}

std::size_t Count(const std::string& text, const std::string& piece) {
  std::size_t count = 0;
  // The search resumes one character after the start of a match, so overlapping matches count:
  // "aa" is found twice in "aaa".
  for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

TEST(LogFile, GetsJsonLinesAndCopiesOfBothStandardStreams) {
  TempDir dir;
  const std::string log_file = dir / "logs/app.log";
  const auto run = RunInChild({{"LOGGER_FILE_NAME", log_file}, {"DEV_MODE", "true"}, {"SERVICE_NAME", "svc"}}, [] {
    (void)logger::Initialize();
    logger::Info("structured", {logger::String("k", "v")});
    std::printf("printed with printf\n");
    // The flush in std::endl fixes the order. The raw write that follows bypasses the stdio
    // buffer, so without the flush the two earlier lines could reach the console after it.
    std::cout << "printed with cout" << std::endl;
    (void)!::write(STDOUT_FILENO, "written to the descriptor\n", 26);
    std::cerr << "complained on stderr\n";
    // No explicit flush of stdio: leaving the process must deliver it all.
    std::printf("last words");
  });
  ASSERT_EQ(run.exit_code, 0) << run.err;

  // The console gets no structured line, only what the process printed.
  EXPECT_EQ(run.out, "printed with printf\nprinted with cout\nwritten to the descriptor\nlast words");
  EXPECT_EQ(run.err, "complained on stderr\n");

  const std::string file = ReadFile(log_file);
  for (const char* text : {"printed with printf\n", "printed with cout\n", "written to the descriptor\n",
                           "complained on stderr\n", "last words"}) {
    // Exactly one match is required: none means the copy was lost, two mean the stream was copied
    // twice.
    EXPECT_EQ(Count(file, text), 1u) << text << " in\n" << file;
  }
  // The file always gets JSON, even in development mode.
  bool found = false;
  for (const auto& line : Lines(file)) {
    if (!line.starts_with('{')) continue;
    const auto parsed = ordered_json::parse(line);
    // Comparing the dumped text also pins the order of the keys, which ordered_json keeps as
    // inserted. The time and the caller vary between runs, so they are taken from the line itself
    // and only their position is checked.
    EXPECT_EQ(parsed.dump(), ordered_json({{"level", "info"}, {"ts", parsed["ts"]}, {"caller", parsed["caller"]},
                                           {"msg", "structured"}, {"dev_mode", true}, {"service_name", "svc"},
                                           {"k", "v"}}).dump());
    found = true;
  }
  // Without this the loop would pass on a file that has no structured line at all.
  EXPECT_TRUE(found) << file;
}

// Goes from one file to another and then to no file. Each destination must hold just what was
// printed and logged while it was current, and the console must show each printed line once
// throughout.
TEST(LogFile, ReinitializeSwitchesDestinationsWithoutStackingCopies) {
  TempDir dir;
  const std::string first = dir / "first.log";
  const std::string second = dir / "second.log";
  const auto run = RunInChild({{"LOGGER_FILE_NAME", first}}, [&] {
    (void)logger::Initialize();
    std::printf("one\n");  // still in the stdio buffer at the switch
    logger::Info("into first");
    // This changes the environment of the forked child alone. The new name takes effect at the
    // next Reinitialize, not here.
    setenv("LOGGER_FILE_NAME", second.c_str(), 1);
    (void)logger::Reinitialize();
    std::printf("two\n");
    logger::Info("into second");
    unsetenv("LOGGER_FILE_NAME");
    (void)logger::Reinitialize();
    std::printf("three\n");
    // Puts "three" on the console before the structured line. Left in the stdio buffer, it could
    // come out after that line, and the check of the first three lines would fail.
    std::fflush(stdout);
    logger::Info("onto the console");
  });
  ASSERT_EQ(run.exit_code, 0) << run.err;

  const auto console = Lines(run.out);
  // Three printed lines and one structured line. A copy left over from an earlier configuration
  // would raise the number.
  ASSERT_EQ(console.size(), 4u) << run.out;
  EXPECT_EQ((std::vector<std::string>{console[0], console[1], console[2]}),
            (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(Messages(run.out), std::vector<std::string>{"onto the console"});

  // The text was still buffered when the destination changed, so finding it here shows that the
  // switch delivers pending output to the old file first.
  EXPECT_EQ(Count(ReadFile(first), "one\n"), 1u);
  EXPECT_EQ(Messages(ReadFile(first)), std::vector<std::string>{"into first"});
  EXPECT_THAT(ReadFile(first), Not(HasSubstr("two")));
  EXPECT_EQ(Count(ReadFile(second), "two\n"), 1u);
  EXPECT_EQ(Messages(ReadFile(second)), std::vector<std::string>{"into second"});
  EXPECT_THAT(ReadFile(second), Not(HasSubstr("three")));
}

// What stands at LOGGER_FILE_NAME: anything but a regular file (or nothing)
// fails the first configuration, is left exactly as it was, and the lines
// stay on the console.
TEST(LogFile, OnlyARegularFileOrNothingCanBeTheLogFile) {
  namespace fs = std::filesystem;
  const struct {
    const char* name;
    // Runs in the parent before the child starts, so the folder is complete when the logger first
    // looks at it.
    std::function<void(const fs::path& dir)> prepare;
    std::string file;   // LOGGER_FILE_NAME, below the folder
    std::string error;  // what the failure says after the folder's path; "" when the file is used
  } cases[] = {
      {"a path under a regular file", [](const fs::path& dir) { std::ofstream(dir / "plain") << "mine"; },
       "plain/app.log", "open {}/plain/app.log: Not a directory"},
      {"a folder", [](const fs::path& dir) { fs::create_directories(dir / "logs/kept"); }, "logs",
       "open {}/logs: not a regular file (a log file must be one)"},
      {"a link to a file",
       [](const fs::path& dir) {
         // The content lets the listing reveal a write that went through the link to its target.
         std::ofstream(dir / "victim") << "mine";
         fs::create_symlink(dir / "victim", dir / "app.log");
       },
       "app.log", "open {}/app.log: not a regular file (a log file must be one)"},
      {"a link to nowhere", [](const fs::path& dir) { fs::create_symlink(dir / "made-through-link", dir / "app.log"); },
       "app.log", "open {}/app.log: not a regular file (a log file must be one)"},
      {"a FIFO", [](const fs::path& dir) { ::mkfifo((dir / "app.log").c_str(), 0600); }, "app.log",
       "open {}/app.log: not a regular file (a log file must be one)"},
      {"missing folders, made private whatever the umask", [](const fs::path&) {}, "new/deeper/app.log", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.prepare(dir.path());
    // Every name below the folder, with a regular file's content.
    const auto listing = [&] {
      // Links, folders and the FIFO are listed with empty content and never opened: reading a FIFO
      // without a writer would block. The link test comes first because is_regular_file() follows
      // links and would accept one that leads to a file.
      std::map<std::string, std::string> entries;
      for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
        entries[fs::relative(entry.path(), dir.path()).string()] =
            entry.is_symlink() || !entry.is_regular_file() ? "" : ReadFile(entry.path());
      }
      return entries;
    };
    const auto before = listing();

    const auto run = RunInChild({{"LOGGER_FILE_NAME", dir / c.file}}, [] {
      ::umask(0);
      const Status logging = logger::Initialize();
      if (!logging) std::fprintf(stderr, "%s\n", logging.error().message().c_str());
      logger::Info("a line");
      // The exit status carries the result to the parent, as gtest assertions cannot be used in
      // the child. The line above is logged after a failure too, so the parent can look for it on
      // the console.
      std::exit(logging ? 0 : 1);
    });

    if (c.error.empty()) {
      ASSERT_EQ(run.exit_code, 0) << run.err;
      EXPECT_EQ(Messages(ReadFile(dir / c.file)), std::vector<std::string>{"a line"});
      // The child's umask of 0 removes no permission bits, so 0700 on both new folders and 0600 on
      // the file are the logger's own doing, not the environment's.
      EXPECT_EQ(fs::status(dir / "new").permissions(), fs::perms::owner_all);
      EXPECT_EQ(fs::status(dir / "new/deeper").permissions(), fs::perms::owner_all);
      EXPECT_EQ(fs::status(dir / c.file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
      continue;
    }
    ASSERT_EQ(run.exit_code, 1) << run.err;
    // The pattern comes from the table, so fmt cannot check it at compile time and needs
    // fmt::runtime. For a folder /tmp/a, the second case expects "open /tmp/a/logs: not a regular
    // file (a log file must be one)" and nothing else on standard error.
    EXPECT_EQ(run.err, fmt::format(fmt::runtime(c.error), dir.path().string()) + "\n");
    EXPECT_EQ(Messages(run.out), std::vector<std::string>{"a line"}) << "the line is not on the console";
    EXPECT_EQ(listing(), before) << "something was created, written, moved or renamed";
  }
}

TEST(LogFile, LinesOfConcurrentCallersStayWholeAcrossReconfigurations) {
  TempDir dir;
  const std::string log_file = dir / "app.log";
  constexpr int kThreads = 4;
  constexpr int kLinesEach = 250;
  // The 1,000 lines carry 100 bytes of padding each and together stay well below the size limit,
  // so all of them are expected in this one file.
  const auto run = RunInChild({{"LOGGER_FILE_NAME", log_file}, {"LOGGER_MAX_SIZE", "1mb"}}, [&] {
    (void)logger::Initialize();
    std::atomic<bool> done{false};
    // Reconfigures without pause for as long as the writers run. It uses `done` by reference, so
    // it must be joined before the body returns.
    std::thread reconfigure([&] {
      while (!done) {
        (void)logger::Reinitialize();
        std::this_thread::yield();
      }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
      // The thread number is captured by value because the loop changes `t` while the threads are
      // already running.
      writers.emplace_back([t] {
        for (int i = 0; i < kLinesEach; ++i) {
          logger::Info("line", {logger::Int("thread", t), logger::Int("i", i), logger::String("pad", std::string(100, 'x'))});
        }
      });
    }
    // The writers are joined before the flag is set, so reconfiguration goes on until the last
    // line has been logged.
    for (auto& writer : writers) writer.join();
    done = true;
    reconfigure.join();
  });
  ASSERT_EQ(run.exit_code, 0) << run.err;

  std::set<std::pair<int, int>> seen;
  for (const auto& line : Lines(ReadFile(log_file))) {
    const auto parsed = ordered_json::parse(line, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << "broken line: " << line;
    // Thread and index identify a line, so a failed insertion means that the same line was written
    // twice.
    EXPECT_TRUE(seen.emplace(parsed["thread"].get<int>(), parsed["i"].get<int>()).second) << line;
  }
  // With broken and repeated lines ruled out above, 4 * 250 = 1,000 distinct pairs mean that no
  // line was lost in a switch.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kLinesEach));
}

}  // namespace
