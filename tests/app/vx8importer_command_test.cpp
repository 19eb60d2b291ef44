// Runs the built vx8importer command in a scratch working folder and checks
// its exit status, its log lines (JSON on standard output) and its standard
// error, for the paths that end before any server is contacted.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;

constexpr const char* kCommand = VX8_BINARY_DIR "/src/app/vx8importer";
constexpr const char* kDbPassword = "db-Secret-4711";
constexpr const char* kAwsSecret = "aws-Secret-0815";
constexpr const char* kZipPassword = "zip-Secret-2342";

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
  std::vector<nlohmann::json> lines;  // stdout, one JSON object a line
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class CommandTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vx8-command-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  void WriteProperties(const std::string& text) {
    fs::create_directories(dir_ / "TULP" / "mongodb-vx");
    std::ofstream(dir_ / "TULP" / "mongodb-vx" / "mongod.properties") << text;
  }

  // Runs the command in the scratch folder with a small, known environment.
  Outcome Run(const std::vector<std::string>& args, const std::vector<std::string>& more_env = {}) {
    const fs::path out_file = dir_ / ".stdout";
    const fs::path err_file = dir_ / ".stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());

    std::vector<std::string> argv_text{kCommand};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text{std::string("AWS_SECRET_ACCESS_KEY=") + kAwsSecret, "AWS_ACCESS_KEY_ID=importer-id",
                                      "PATH=/usr/bin:/bin"};
    env_text.insert(env_text.end(), more_env.begin(), more_env.end());
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    Outcome outcome;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, kCommand, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0) << "cannot start " << kCommand;
    if (spawned != 0) return outcome;
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    outcome.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    outcome.out = ReadFile(out_file);
    outcome.err = ReadFile(err_file);
    std::istringstream lines(outcome.out);
    for (std::string line; std::getline(lines, line);) {
      auto json = nlohmann::json::parse(line, nullptr, false);
      EXPECT_TRUE(json.is_object()) << "not a JSON log line: " << line;
      outcome.lines.push_back(std::move(json));
    }
    return outcome;
  }

  static void ExpectNoSecret(const Outcome& outcome) {
    for (const char* secret : {kDbPassword, kAwsSecret, kZipPassword}) {
      EXPECT_EQ(outcome.out.find(secret), std::string::npos) << secret << " on stdout";
      EXPECT_EQ(outcome.err.find(secret), std::string::npos) << secret << " on stderr";
    }
  }

  // The two lines of a run that fails after the command line: start, then the failure.
  static void ExpectStartThenFailure(const Outcome& outcome, const std::string& msg, const std::string& error) {
    EXPECT_EQ(outcome.status, 1);
    ASSERT_EQ(outcome.lines.size(), 2u) << outcome.out;
    EXPECT_EQ(outcome.lines[0].value("level", ""), "info");
    EXPECT_EQ(outcome.lines[0].value("msg", ""), "Starting VX8 importer...");
    EXPECT_EQ(outcome.lines[1].value("level", ""), "error");
    EXPECT_EQ(outcome.lines[1].value("msg", ""), msg);
    EXPECT_EQ(outcome.lines[1].value("error", ""), error);
    ExpectNoSecret(outcome);
  }

  fs::path dir_;
};

TEST_F(CommandTest, HelpListsTheOptionsOnStandardError) {
  for (const std::string flag : {"-h", "--help"}) {
    const Outcome outcome = Run({flag});
    EXPECT_EQ(outcome.status, 0) << flag;
    EXPECT_EQ(outcome.out, "") << flag;
    const unsigned workers = 2 * std::max(1u, std::thread::hardware_concurrency());
    for (const std::string& expected : std::vector<std::string>{
             "Usage of vx8importer:\n",
          "  -baseURL string\n    \tBase URL for the VX10 console (default \"http://localhost:8080\")\n",
          "  -dryRun\n    \tPre-flight run: read and check everything, write nothing\n",
          "  -encryptionPassword string\n    \tZIP file password\n",
          "  -inputFile string\n    \tInput file path (default \"./data.zip\")\n",
          "  -maxRetries uint\n    \tMax retries (default 3)\n",
          "  -numOfWorkers uint\n    \tNumber of workers (default " + std::to_string(workers) + ")\n",
          "  -retryDelay uint\n    \tRetry delay in seconds (default 5)\n",
          "  -vantorSetupURL string\n    \tVantor setup URL (default \"http://localhost:30020\")\n"}) {
      EXPECT_NE(outcome.err.find(expected), std::string::npos) << flag << " lacks:\n" << expected << "in:\n" << outcome.err;
    }
  }
}

TEST_F(CommandTest, UnparsableCommandLineEndsWithStatusTwoAndLogsNothing) {
  WriteProperties(std::string("MONGOD_ADMIN_PASSWORD=") + kDbPassword + "\n");
  struct Case {
    std::vector<std::string> args;
    std::string complaint;
  };
  for (const Case& c : std::vector<Case>{
           {{"-numOfWorkers=-1"}, "invalid value for flag -numOfWorkers: parse error\n"},
           // The number option takes the next argument, the password, as its value.
           {{"-numOfWorkers", std::string("-encryptionPassword=") + kZipPassword},
            "invalid value for flag -numOfWorkers: parse error\n"},
           {{"-nosuch"}, "flag provided but not defined: -nosuch\n"},
           {{"-encryptionPassword=x", "-maxRetries"}, "flag needs an argument: -maxRetries\n"},
       }) {
    const Outcome outcome = Run(c.args);
    EXPECT_EQ(outcome.status, 2) << c.complaint;
    EXPECT_EQ(outcome.out, "") << c.complaint;
    EXPECT_TRUE(outcome.err.starts_with(c.complaint + "Usage of vx8importer:\n")) << outcome.err;
    EXPECT_EQ(outcome.err.find(kZipPassword), std::string::npos) << outcome.err;
  }
}

TEST_F(CommandTest, MissingPropertiesFileEndsTheRun) {
  const Outcome outcome = Run({std::string("-encryptionPassword=") + kZipPassword});
  const fs::path file = fs::canonical(dir_) / "TULP" / "mongodb-vx" / "mongod.properties";
  ExpectStartThenFailure(outcome, "Failed to read MongoDB options",
                         "open " + file.string() + ": No such file or directory");
}

TEST_F(CommandTest, PropertiesFileWithoutThePasswordEndsTheRun) {
  WriteProperties("MONGOD_ADMIN_USER=admin\n");
  ExpectStartThenFailure(Run({}), "Failed to read MongoDB options", "MONGOD_ADMIN_PASSWORD not found");
}

TEST_F(CommandTest, ImporterRefusesMissingArchivePasswordOrInputFile) {
  WriteProperties(std::string("MONGOD_ADMIN_PASSWORD=") + kDbPassword + "\n");
  // Positional arguments after the options are ignored.
  ExpectStartThenFailure(Run({"-maxRetries=1", "extra", "-nosuch"}), "Failed to create VX8 importer",
                         "new password protected unzipper: archiver: password cannot be empty");
  ExpectStartThenFailure(Run({"-inputFile", " \t", "-encryptionPassword", kZipPassword}),
                         "Failed to create VX8 importer", "vx8importer: input file cannot be empty");
}

TEST_F(CommandTest, ALogFileThatCannotBeOneEndsTheRunBeforeItStarts) {
  WriteProperties(std::string("MONGOD_ADMIN_PASSWORD=") + kDbPassword + "\n");
  fs::create_directories(dir_ / "logs" / "kept");
  std::ofstream(dir_ / "notes") << "mine";
  fs::create_symlink(dir_ / "notes", dir_ / "link.log");
  for (const std::string name : {"logs", "link.log", "notes/app.log"}) {
    SCOPED_TRACE(name);
    const Outcome outcome =
        Run({std::string("-encryptionPassword=") + kZipPassword}, {"LOGGER_FILE_NAME=" + (dir_ / name).string()});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "") << "the run went on";
    EXPECT_TRUE(outcome.err.starts_with("vx8importer: cannot log to LOGGER_FILE_NAME: open " + (dir_ / name).string() +
                                        ": "))
        << outcome.err;
    ExpectNoSecret(outcome);
  }
  EXPECT_TRUE(fs::is_directory(dir_ / "logs" / "kept"));
  EXPECT_EQ(ReadFile(dir_ / "notes"), "mine");
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.log"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 6)
      << "a file or folder was added or renamed";
}

}  // namespace
