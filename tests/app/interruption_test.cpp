// Runs the built vx8importer against a console stand-in that answers the
// start-up check and then never answers again, so the run stands still with
// the decrypted backup in its work folder; then sends it a signal. The run
// must remove that folder, log the interruption and end with 128 + signal.
// The importer reaches its document database on the installation's fixed
// port, which is forwarded to the MongoDB stand-in: run it in a network
// namespace of its own, as every end-to-end test.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "backup_writer.h"
#include "mongod_server.h"
#include "port_forward.h"
#include "test_server.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kCommand = VX8_BINARY_DIR "/src/app/vx8importer";
constexpr const char* kZipPassword = "zip-Secret-9182";
// Where the importer looks for its document database.
constexpr int kInstallationMongoPort = 30001;

void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The database driver's counters segment, named after the process.
fs::path DriverCounters(pid_t pid) { return "/dev/shm/mongoc-" + std::to_string(pid); }

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Answers the start-up check; every other request is held unanswered until
// the stand-in goes away, and the first of them is announced.
class StalledConsole {
 public:
  StalledConsole() {
    server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      if (request.path.ends_with("/op/init/status")) {
        response.set_content(R"({"status":true})", "application/json");
        return;
      }
      std::unique_lock lock(mutex_);
      stalled_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_; });
      response.status = 503;
    });
  }
  ~StalledConsole() {
    {
      const std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }

  std::string url() const { return server_.url(); }

  // Whether a request came that is now held, within `timeout`.
  bool WaitForStall(std::chrono::seconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return stalled_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stalled_ = false;
  bool released_ = false;
  // Last: stopped first, while the members its handler uses still exist.
  httptest::TestServer server_;
};

class InterruptionTest : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vx8-interrupt-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::create_directories(dir_ / "tmp");
    auto mongod = testsupport::MongodServer::Start();
    ASSERT_TRUE(mongod) << mongod.error().message();
    mongod_ = std::move(*mongod);
    forward_ = std::make_unique<testsupport::PortForward>(kInstallationMongoPort, mongod_->port());
    Status opened = forward_->Open();
    ASSERT_TRUE(opened) << opened.error().message() << ": run in a network namespace";
    WriteText(dir_ / "TULP" / "mongodb-vx" / "mongod.properties", "MONGOD_ADMIN_PASSWORD=" + mongod_->password());
    WriteText(dir_ / "source" / "metadata.yml",
              "configuration:\n  users: 3\n  myTevrinConfigs: 5\n  productConfigs: 5\ndbVersion: 1\nsha256: abc\n");
    WriteText(dir_ / "source" / "jzt" / "data" / "instance.json",
              R"({"productType":"ZNCORE","name":"core-1","apiKey":"api-Key-5512"})" "\n");
    ASSERT_TRUE(backupwriter::WriteBackup(dir_ / "source", dir_ / "backup.zip", kZipPassword));
  }
  void TearDown() override {
    forward_.reset();
    mongod_.reset();
    fs::remove_all(dir_);
  }

  // Starts the importer with its output in files of the scratch folder.
  pid_t Start(const std::string& console_url) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (dir_ / ".stdout").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (dir_ / ".stderr").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
    std::vector<std::string> argv_text{kCommand, "-inputFile", (dir_ / "backup.zip").string(),
                                       std::string("-encryptionPassword=") + kZipPassword, "-baseURL", console_url,
                                       "-vantorSetupURL", console_url};
    std::vector<std::string> env_text{"AWS_SECRET_ACCESS_KEY=aws-Secret-1", "AWS_ACCESS_KEY_ID=importer-id",
                                      "PATH=/usr/bin:/bin", "TMPDIR=" + (dir_ / "tmp").string(),
                                      "MONGOD_TLS_CA_FILE=" + mongod_->ca_file()};
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, kCommand, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0) << "cannot start " << kCommand;
    return spawned == 0 ? pid : -1;
  }

  std::vector<std::string> WorkFolders() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_ / "tmp")) names.push_back(entry.path().filename());
    return names;
  }

  fs::path dir_;
  std::unique_ptr<testsupport::MongodServer> mongod_;
  std::unique_ptr<testsupport::PortForward> forward_;
};

TEST_P(InterruptionTest, RemovesTheWorkFolderLogsAndEndsWith128PlusTheSignal) {
  const int signal = GetParam();
  StalledConsole console;
  const pid_t pid = Start(console.url());
  ASSERT_GT(pid, 0);
  const bool stalled = console.WaitForStall(60s);
  if (!stalled) ::kill(pid, SIGKILL);
  int wstatus = 0;
  if (stalled) {
    // The backup has been extracted: the run asks the console for its release
    // only after both archives are unpacked.
    const std::vector<std::string> during = WorkFolders();
    ASSERT_EQ(during.size(), 1u);
    EXPECT_TRUE(during[0].starts_with("vx8importer_")) << during[0];
    EXPECT_TRUE(fs::exists(dir_ / "tmp" / during[0] / "unzipped" / "data" / "instance.json"));
    // The driver's counters segment is there while the run stands, so that
    // its absence below says that the run removed it.
    EXPECT_TRUE(fs::exists(DriverCounters(pid)));
    ASSERT_EQ(::kill(pid, signal), 0);
  }
  ASSERT_EQ(::waitpid(pid, &wstatus, 0), pid);
  ASSERT_TRUE(stalled) << "the run never reached the console's release check:\n" << ReadText(dir_ / ".stdout");

  ASSERT_TRUE(WIFEXITED(wstatus)) << "ended by signal " << WTERMSIG(wstatus);
  EXPECT_EQ(WEXITSTATUS(wstatus), 128 + signal);
  EXPECT_TRUE(WorkFolders().empty());
  // Left behind, the segment makes a later process with the same pid warn on stderr.
  EXPECT_FALSE(fs::exists(DriverCounters(pid)));

  const std::string out = ReadText(dir_ / ".stdout");
  std::vector<nlohmann::json> lines;
  std::istringstream stream(out);
  for (std::string line; std::getline(stream, line);) lines.push_back(nlohmann::json::parse(line, nullptr, false));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().value("level", ""), "error") << out;
  EXPECT_EQ(lines.back().value("msg", ""), "Import interrupted") << out;
  EXPECT_EQ(lines.back().value("signal", ""), std::string("SIG") + sigabbrev_np(signal)) << out;
  for (const std::string& shown : {out, ReadText(dir_ / ".stderr")}) {
    for (const std::string& secret : {std::string(kZipPassword), mongod_->password(), std::string("api-Key-5512")}) {
      EXPECT_EQ(shown.find(secret), std::string::npos) << secret;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptionTest, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& param_info) { return std::string(sigabbrev_np(param_info.param)); });

}  // namespace
