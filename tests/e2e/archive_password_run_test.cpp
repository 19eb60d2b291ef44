// The archive password reaches a run in each of the ways that keep it off
// the command line, and a password given on the command line anyway is gone
// from the process's argument list while the run goes on.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "import_run_fixture.h"
#include "sample_backup.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kNewerTarget = "10.1.2508";

// Waits up to 30 seconds for `done`; false when it never came.
bool WaitFor(const std::function<bool()>& done) {
  for (auto deadline = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < deadline;) {
    if (done()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// A loopback port that takes connections and never answers them: a run
// pointed at it waits on its first request for as long as the test needs.
class SilentPort {
 public:
  SilentPort() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), size) == 0 && listen(fd_, 8) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  ~SilentPort() { close(fd_); }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  bool ok() const { return port_ != 0; }

 private:
  int fd_;
  int port_ = 0;
};

class ArchivePasswordRunTest : public ImportRunFixture {
 protected:
  void SetUp() override {
    ImportRunFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(Seed(kNewerTarget));
    archive_ = WriteArchive();
  }

  // A dry run of the sample with `password_options`: extraction needs the
  // right password, and nothing is written.
  std::vector<std::string> DryRunArgs(const std::vector<std::string>& password_options) const {
    std::vector<std::string> args = {"-dryRun", "-inputFile", archive_.string()};
    for (const std::vector<std::string>& part : {password_options, TargetOptions()}) {
      args.insert(args.end(), part.begin(), part.end());
    }
    return args;
  }

  fs::path archive_;
};

TEST_F(ArchivePasswordRunTest, AFileOrTheEnvironmentOpensTheBackup) {
  const fs::path file = fs::path(archive_).replace_filename("backup.pass");
  std::ofstream(file) << password() << "\n";
  fs::permissions(file, fs::perms::owner_read);
  struct Case {
    std::string name;
    std::vector<std::string> options;
    Environment environment;
  };
  for (const Case& c : std::vector<Case>{
           {"-encryptionPasswordFile", {"-encryptionPasswordFile", file.string()}, {}},
           {"VX8_ENCRYPTION_PASSWORD", {}, {{"VX8_ENCRYPTION_PASSWORD", password()}}},
       }) {
    SCOPED_TRACE(c.name);
    const Outcome run = ImportWith(DryRunArgs(c.options), c.environment);
    EXPECT_EQ(run.status, 0) << run.shown;
    const auto lines = ParseLogLines(run.out);
    EXPECT_NE(FindLogLine(lines, "VX8 importer dry run completed successfully"), nullptr) << run.shown;
    // Neither way is warned about: the file is its owner's alone.
    for (const LogLine& line : lines) EXPECT_THAT(line.msg, ::testing::Not(::testing::HasSubstr("archive password")));
  }
}

TEST_F(ArchivePasswordRunTest, ATerminalIsAskedWithoutEcho) {
  auto program = StartImport(DryRunArgs({}), {}, /*terminal_input=*/true);
  ASSERT_NE(program, nullptr);
  ASSERT_TRUE(WaitFor([&] { return program->Err().find("Archive password: ") != std::string::npos; }))
      << program->Err();
  ASSERT_TRUE(program->Type(password() + "\r"));
  const Outcome run = Finish(*program);

  EXPECT_EQ(run.status, 0) << run.shown;
  EXPECT_NE(FindLogLine(ParseLogLines(run.out), "VX8 importer dry run completed successfully"), nullptr) << run.shown;
  EXPECT_EQ(program->TerminalShows().find(password()), std::string::npos) << "the password was echoed";
}

TEST_F(ArchivePasswordRunTest, CtrlCAtThePromptEndsTheRunAndGivesTheTerminalItsEchoBack) {
  auto program = StartImport(DryRunArgs({}), {}, /*terminal_input=*/true);
  ASSERT_NE(program, nullptr);
  ASSERT_TRUE(program->TerminalEchoes());
  ASSERT_TRUE(WaitFor([&] { return program->Err().find("Archive password: ") != std::string::npos; }))
      << program->Err();
  EXPECT_FALSE(program->TerminalEchoes()) << "the prompt echoes";
  ASSERT_TRUE(program->Type("par\x03"));
  const Outcome run = Finish(*program);

  EXPECT_EQ(run.status, 128 + SIGINT) << run.shown;
  EXPECT_NE(FindLogLine(ParseLogLines(run.out), "Import interrupted"), nullptr) << run.shown;
  EXPECT_TRUE(program->TerminalEchoes());
}

TEST_F(ArchivePasswordRunTest, APasswordOptionIsGoneFromTheArgumentListWhileTheRunGoesOn) {
  // The console never answers, so the run waits on it while its argument
  // list is read.
  SilentPort console;
  ASSERT_TRUE(console.ok());
  auto program = StartImport({"-inputFile", archive_.string(), "-encryptionPassword", password(), "-baseURL",
                              console.url()});
  ASSERT_NE(program, nullptr);
  ASSERT_TRUE(WaitFor([&] { return program->Out().find("Starting VX8 importer...") != std::string::npos; }))
      << program->Out();
  std::ifstream in("/proc/" + std::to_string(program->pid()) + "/cmdline", std::ios::binary);
  const std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_THAT(cmdline, ::testing::HasSubstr(std::string("-encryptionPassword") + '\0'));
  EXPECT_EQ(cmdline.find(password()), std::string::npos) << "the password is in the argument list";
  program->Signal(SIGTERM);
  const Outcome run = Finish(*program);
  EXPECT_EQ(run.status, 128 + SIGTERM) << run.shown;
  EXPECT_NE(FindLogLine(ParseLogLines(run.out),
                        "The archive password was given with -encryptionPassword, which other users of the host may "
                        "see: use -encryptionPasswordFile or VX8_ENCRYPTION_PASSWORD instead"),
            nullptr)
      << run.shown;
}

}  // namespace
}  // namespace e2e
