// Runs the built vx8importer command in a scratch working folder and checks
// its exit status, its log lines (JSON on standard output) and its standard
// error, for the paths that end before any server is contacted.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <spawn.h>
#include <string.h>
#include <termios.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;

// The child changes into the scratch folder before it executes this path, so the build directory
// pasted in by the macro has to be absolute.
constexpr const char* kCommand = VX8_BINARY_DIR "/src/app/vx8importer";
// Three distinct marker values, so that ExpectNoSecret can search for each by its exact text.
// Start puts the AWS one into every run's environment; a test supplies the other two where its
// case needs them.
constexpr const char* kDbPassword = "db-Secret-4711";
constexpr const char* kAwsSecret = "aws-Secret-0815";
constexpr const char* kZipPassword = "zip-Secret-2342";

// What one run left behind, copied out of the output files so that it stays valid when the next
// run overwrites them. The status stays -1 when the command was not started.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
  std::vector<nlohmann::json> lines;  // stdout, one JSON object a line
};

// Returns an empty string for a missing or unreadable file, which lets a caller poll for output
// without checking for errors first.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class CommandTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name over the X characters in place, hence a mutable string,
    // and dir_ takes its value only afterwards. If this fails, the test body is skipped but
    // TearDown still runs, with an empty dir_ and nothing to remove.
    std::string pattern = (fs::temp_directory_path() / "vx8-command-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  void WriteProperties(const std::string& text) {
    // The path is relative to the command's working folder, which Start sets to dir_. The unnamed
    // stream is closed at the end of its statement, so the text is in the file before a run can
    // read it.
    fs::create_directories(dir_ / "TULP" / "mongodb-vx");
    std::ofstream(dir_ / "TULP" / "mongodb-vx" / "mongod.properties") << text;
  }

  // Runs the command in the scratch folder with a small, known environment,
  // after the shell's `ulimits` (such as "ulimit -v 1024") when given.
  // Standard output is taken as log lines unless `log_lines` is false.
  Outcome Run(const std::vector<std::string>& args, const std::vector<std::string>& more_env = {},
              bool log_lines = true, const std::string& ulimits = "") {
    // Blocks until the command ends. Runs in one test share the two output files and so have to
    // follow one another; a test that must act while the command is running calls Start and Wait
    // itself.
    return Wait(Start(args, more_env, ulimits), log_lines);
  }

  // Starts the command as Run does, with `stdin_fd` as its standard input
  // when given; -1 when it cannot be started.
  pid_t Start(const std::vector<std::string>& args, const std::vector<std::string>& more_env = {},
              const std::string& ulimits = "", int stdin_fd = -1) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries out these actions in the order they are added, before the program starts.
    // Without `stdin_fd` it inherits the standard input of the test process.
    if (stdin_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdin_fd, STDIN_FILENO);
    // Output goes to files instead of pipes, so the command cannot block on a full pipe while Wait
    // is waiting for it to end. O_TRUNC drops the output of an earlier run in the same test. The
    // path is copied by the call, so the temporary may go away.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, OutFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, ErrFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Only the child changes folder. Relative names such as ".env" or "backup.zip" then resolve
    // inside the scratch folder, while the test process keeps its own working folder.
    posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());

    const char* program = ulimits.empty() ? kCommand : "/bin/sh";
    std::vector<std::string> argv_text{kCommand};
    // With "ulimit -v 1024" this runs sh -c 'ulimit -v 1024 && exec "$@"' sh COMMAND ARGS: the
    // second "sh" becomes $0 and the rest "$@", so arguments need no quoting. exec keeps the
    // process id, so waiting and signalling reach the command itself. If a limit cannot be set, &&
    // keeps the command from running.
    if (!ulimits.empty()) argv_text = {"sh", "-c", ulimits + " && exec \"$@\"", "sh", kCommand};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    // The pointers refer to the strings in argv_text, which must not change from here until the
    // spawn. The closing null pointer marks the end of the list; envp below is built the same way.
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    // This list is the child's whole environment. Nothing is inherited from the test process, so a
    // developer's own LOGGER_FILE_NAME or VX8_ENCRYPTION_PASSWORD cannot alter a result.
    std::vector<std::string> env_text{std::string("AWS_SECRET_ACCESS_KEY=") + kAwsSecret, "AWS_ACCESS_KEY_ID=importer-id",
                                      "PATH=/usr/bin:/bin"};
    env_text.insert(env_text.end(), more_env.begin(), more_env.end());
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawn returns the error number itself. After a failure `pid` holds nothing usable, so
    // -1 is returned and Wait turns that into an outcome with status -1.
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0) << "cannot start " << kCommand;
    return spawned == 0 ? pid : -1;
  }

  // Waits for the command Start started and reads what it wrote; the status
  // is 128 + N for a signal N that ended it.
  Outcome Wait(pid_t pid, bool log_lines = true) {
    Outcome outcome;
    if (pid < 0) return outcome;
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    // Only a normal exit gives a status here; a process killed outright by a signal yields -1. A
    // test that expects 128 + N therefore also proves that the command handled the signal and
    // exited by itself.
    outcome.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    outcome.out = ReadFile(OutFile());
    outcome.err = ReadFile(ErrFile());
    if (!log_lines) return outcome;
    std::istringstream lines(outcome.out);
    for (std::string line; std::getline(lines, line);) {
      // With exceptions turned off, a malformed line gives a discarded value, which is not an
      // object and fails the expectation. It is still appended, so `lines` keeps one element for
      // each output line and indexes match the output.
      auto json = nlohmann::json::parse(line, nullptr, false);
      EXPECT_TRUE(json.is_object()) << "not a JSON log line: " << line;
      outcome.lines.push_back(std::move(json));
    }
    return outcome;
  }

  // Both files lie in the scratch folder, so TearDown removes them, and a test that counts the
  // folder's entries has to include them.
  fs::path OutFile() const { return dir_ / ".stdout"; }
  fs::path ErrFile() const { return dir_ / ".stderr"; }

  // Searches the raw text and not the parsed lines, so a secret is also found in output that is
  // not JSON or sits in a field no test looks at.
  static void ExpectNoSecret(const Outcome& outcome) {
    for (const char* secret : {kDbPassword, kAwsSecret, kZipPassword}) {
      EXPECT_EQ(outcome.out.find(secret), std::string::npos) << secret << " on stdout";
      EXPECT_EQ(outcome.err.find(secret), std::string::npos) << secret << " on stderr";
    }
  }

  // A run that fails after the command line: the start line, warnings at
  // most, then the failure with its error; returns the failure line.
  static nlohmann::json ExpectStartThenFailure(const Outcome& outcome, const std::string& msg,
                                               const std::string& error) {
    EXPECT_EQ(outcome.status, 1);
    ExpectNoSecret(outcome);
    // The function returns a value, so the ASSERT macros, which return nothing, cannot be used.
    // The result here is a null JSON value, and calling value() on it throws, which ends the
    // calling test as failed.
    if (outcome.lines.size() < 2) {
      ADD_FAILURE() << outcome.out;
      return {};
    }
    EXPECT_EQ(outcome.lines.front().value("level", ""), "info");
    EXPECT_EQ(outcome.lines.front().value("msg", ""), "Starting VX8 importer...");
    // Leaves out the first and the last line: of four lines, those at index 1 and 2 must be
    // warnings; of two, none is checked. Writing the bound as i + 1 avoids subtracting from an
    // unsigned size.
    for (std::size_t i = 1; i + 1 < outcome.lines.size(); ++i) {
      EXPECT_EQ(outcome.lines[i].value("level", ""), "warn") << outcome.out;
    }
    const nlohmann::json& failure = outcome.lines.back();
    EXPECT_EQ(failure.value("level", ""), "error");
    EXPECT_EQ(failure.value("msg", ""), msg);
    EXPECT_EQ(failure.value("error", ""), error);
    return failure;
  }

  fs::path dir_;
};

// Help goes to standard error and leaves standard output empty, so a caller that reads log lines
// gets none. The expected pieces are looked up one by one: a failure names the missing piece, but
// their order relative to each other is not checked.
TEST_F(CommandTest, HelpSaysWhatTheToolDoesWhatItReadsAndHowItEnds) {
  for (const std::string flag : {"-h", "--help"}) {
    const Outcome outcome = Run({flag});
    EXPECT_EQ(outcome.status, 0) << flag;
    EXPECT_EQ(outcome.out, "") << flag;
    // Recomputes the default on the machine running the test: 8 hardware threads give 16 workers.
    // hardware_concurrency may return 0 when the number is unknown, which max raises to 1, giving
    // 2.
    const unsigned workers = 2 * std::max(1u, std::thread::hardware_concurrency());
    for (const std::string& expected : std::vector<std::string>{
             "Usage: vx8importer [options] (every option before any other argument)\n",
             "\nInput:\n  -encryptionPassword string\n    \tZIP file password (other users of the host can read it: "
             "prefer -encryptionPasswordFile)\n  -encryptionPasswordFile string\n    \tFile whose first line is the "
             "ZIP file password\n  -inputFile string\n    \tInput file path (default \"./data.zip\")\n\n",
             "\nTarget:\n  -baseURL string\n    \tBase URL for the VX10 console (default \"http://localhost:8080\")\n"
             "  -vantorSetupURL string\n    \tVantor setup URL (default \"http://localhost:30020\")\n\n",
             "\nRun:\n  -dryRun\n    \tPre-flight run: read and check everything, write nothing\n"
             "  -maxRetries uint\n    \tMax retries (accepted, not used) (default 3)\n"
             "  -numOfWorkers uint\n    \tNumber of workers (default " + std::to_string(workers) + ")\n"
             "  -retryDelay uint\n    \tRetry delay in seconds (accepted, not used) (default 5)\n"
             "  -verify\n    \tAfter a run: check that the target holds everything the backup implies, write "
             "nothing\n  -version\n",
             "TULP/mongodb-vx/mongod.properties", "a variable already set in\n        the environment wins",
             "  VX8_ENCRYPTION_PASSWORD ", "  AWS_SECRET_ACCESS_KEY ", "  MONGOD_TLS_CA_FILE ",
             "\nExit statuses:\n  0       nothing failed", "\n  2       the command line cannot be parsed\n",
             "\n  3       the import ran to its end, but records or vpack folders failed",
             "-verify: something the backup implies is missing or different in the target",
             "\nExample, a pre-flight run and then the import:\n  vx8importer -dryRun -inputFile backup.zip "}) {
      EXPECT_NE(outcome.err.find(expected), std::string::npos) << flag << " lacks:\n" << expected << "in:\n" << outcome.err;
    }
  }
}

TEST_F(CommandTest, VersionNamesTheReleasesItImportsInto) {
  // The version is plain text, so parsing it as log lines would fail the test.
  const Outcome outcome = Run({"-version"}, {}, /*log_lines=*/false);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  const std::regex expected(
      "vx8importer \\d+\\.\\d+\\.\\d+ \\(commit ([0-9a-f]{12}(-modified)?|unknown)\\)\n"
      "target releases: 10\\.0\\.2503, 10\\.0\\.2504, 10\\.0\\.2505, 10\\.0\\.2506, 10\\.0\\.2507, 10\\.1\\.2508, "
      "10\\.2\\.2509, 10\\.2\\.2510, 10\\.3\\.2511\n"
      "backup data version: 1\n");
  // regex_match has to cover the whole output, so an additional line or a changed release list
  // fails. The commit is either twelve hex digits, with "-modified" allowed after them, or the
  // word "unknown".
  EXPECT_TRUE(std::regex_match(outcome.out, expected)) << outcome.out;
}

TEST_F(CommandTest, UnparsableCommandLineEndsWithStatusTwoAndLogsNothing) {
  // A usable properties file is in place, so the command line is the only thing that can end these
  // runs.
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
    // The complaint has to be the very first text, directly followed by the usage. In the second
    // case the rejected value contains the ZIP password, so the message may name the option but
    // must not quote the value.
    EXPECT_TRUE(outcome.err.starts_with(c.complaint + "Usage of vx8importer:\n")) << outcome.err;
    EXPECT_EQ(outcome.err.find(kZipPassword), std::string::npos) << outcome.err;
  }
}

TEST_F(CommandTest, MissingPropertiesFileEndsTheRun) {
  const Outcome outcome = Run({std::string("-encryptionPassword=") + kZipPassword});
  // The error spells the path from the resolved working folder. That differs from dir_ when the
  // temporary folder is reached through a symbolic link, hence canonical.
  const fs::path file = fs::canonical(dir_) / "TULP" / "mongodb-vx" / "mongod.properties";
  ExpectStartThenFailure(outcome, "Failed to read MongoDB options",
                         "open " + file.string() + ": No such file or directory");
}

TEST_F(CommandTest, PropertiesFileWithoutThePasswordEndsTheRun) {
  // The file exists and can be read but lacks the name altogether, which gives another error than
  // a name with an empty value.
  WriteProperties("MONGOD_ADMIN_USER=admin\n");
  ExpectStartThenFailure(Run({}), "Failed to read MongoDB options", "MONGOD_ADMIN_PASSWORD not found");
}

TEST_F(CommandTest, ImporterRefusesMissingArchivePasswordOrInputFileOrADryRunThatVerifies) {
  // The database password is present, so each run gets past the MongoDB options and fails only
  // when the importer is created.
  WriteProperties(std::string("MONGOD_ADMIN_PASSWORD=") + kDbPassword + "\n");
  // Positional arguments after the options are ignored.
  const nlohmann::json no_password =
      ExpectStartThenFailure(Run({"-maxRetries=1", "extra", "-nosuch"}), "Failed to create VX8 importer",
                             "new password protected unzipper: archiver: password cannot be empty");
  EXPECT_EQ(no_password.value("hint", ""),
            "no archive password was given: use -encryptionPasswordFile PATH, VX8_ENCRYPTION_PASSWORD (environment "
            "or .env), or run at a terminal to be asked");
  // A blank of spaces and tabs counts as empty. The archive password is given in this run and the
  // next, so the missing-password error cannot come up in place of the one under test.
  ExpectStartThenFailure(Run({"-inputFile", " \t", "-encryptionPassword", kZipPassword}),
                         "Failed to create VX8 importer", "vx8importer: input file cannot be empty");
  ExpectStartThenFailure(Run({"-dryRun", "-verify", "-encryptionPassword", kZipPassword}),
                         "Failed to create VX8 importer", "vx8importer: -dryRun and -verify cannot be combined");
}

TEST_F(CommandTest, ALogFileThatCannotBeOneEndsTheRunBeforeItStarts) {
  WriteProperties(std::string("MONGOD_ADMIN_PASSWORD=") + kDbPassword + "\n");
  // Three targets that cannot be opened as a log, each for its own reason: a folder, a symbolic
  // link to a regular file, and a path that would need the file "notes" to be a folder.
  fs::create_directories(dir_ / "logs" / "kept");
  std::ofstream(dir_ / "notes") << "mine";
  fs::create_symlink(dir_ / "notes", dir_ / "link.log");
  for (const std::string name : {"logs", "link.log", "notes/app.log"}) {
    SCOPED_TRACE(name);
    const Outcome outcome =
        Run({std::string("-encryptionPassword=") + kZipPassword}, {"LOGGER_FILE_NAME=" + (dir_ / name).string()});
    EXPECT_EQ(outcome.status, 1);
    // Not even the start line may appear, so ExpectStartThenFailure does not fit here; the message
    // goes to standard error because there is no log yet.
    EXPECT_EQ(outcome.out, "") << "the run went on";
    // Compares only the text up to the system's reason, since that reason differs between the
    // three names.
    EXPECT_TRUE(outcome.err.starts_with("vx8importer: cannot log to LOGGER_FILE_NAME: open " + (dir_ / name).string() +
                                        ": "))
        << outcome.err;
    ExpectNoSecret(outcome);
  }
  // The refused targets have to be left as they were: the folder keeps its content, the file
  // behind the link its text, and the link is still a link.
  EXPECT_TRUE(fs::is_directory(dir_ / "logs" / "kept"));
  EXPECT_EQ(ReadFile(dir_ / "notes"), "mine");
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.log"));
  // The six entries are TULP, logs, notes, link.log, .stdout and .stderr.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 6)
      << "a file or folder was added or renamed";
}

// Every thread's stack is to be as large as the whole address space allowed:
// the first thread the run starts cannot be had. That ends the run with
// status 1 and one error line that names the failure and what to do, not
// with an abort.
TEST_F(CommandTest, AThreadTheSystemCannotGiveEndsTheRunWithAnErrorLineNotAnAbort) {
  WriteProperties(std::string("MONGOD_ADMIN_PASSWORD=") + kDbPassword + "\n");
  // Both limits are in KiB. A new thread's default stack size follows the stack limit, so about 4
  // GB would have to be mapped into an address space of about 2 GB, and creating the thread fails
  // with EAGAIN, the "temporarily unavailable" in the error below.
  const Outcome outcome = Run({std::string("-encryptionPassword=") + kZipPassword, "-inputFile", "backup.zip"}, {},
                              true, "ulimit -s 4000000 && ulimit -v 2000000");
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  // Exactly one line: the failure comes before the start line is logged. ASSERT is needed because
  // front() on an empty vector is undefined.
  ASSERT_EQ(outcome.lines.size(), 1u) << outcome.out;
  const nlohmann::json& failure = outcome.lines.front();
  EXPECT_EQ(failure.value("level", ""), "error");
  EXPECT_EQ(failure.value("msg", ""), "Failed to run importer");
  EXPECT_EQ(failure.value("error", ""), "the system refused a resource: Resource temporarily unavailable");
  EXPECT_TRUE(failure.value("hint", "").starts_with("the system refused the run a thread")) << failure.dump();
  // An uncaught exception would leave the runtime's termination message here.
  EXPECT_EQ(outcome.err, "");
  ExpectNoSecret(outcome);
}

TEST_F(CommandTest, AnOptionAfterAPositionalArgumentIsNamedInTheHint) {
  WriteProperties(std::string("MONGOD_ADMIN_PASSWORD=") + kDbPassword + "\n");
  // Option parsing stops at "backup.zip", so the password is never taken and the error equals that
  // of a run without one. Only the hint tells the two situations apart.
  const nlohmann::json failure =
      ExpectStartThenFailure(Run({"backup.zip", "-encryptionPassword", kZipPassword}), "Failed to create VX8 importer",
                             "new password protected unzipper: archiver: password cannot be empty");
  EXPECT_EQ(failure.value("hint", ""),
            "-encryptionPassword came after the first argument that is not an option and was ignored: put every "
            "option before the other arguments");
}

TEST_F(CommandTest, AnUnusablePasswordSourceEndsTheRunBeforeAnyConnection) {
  WriteProperties(std::string("MONGOD_ADMIN_PASSWORD=") + kDbPassword + "\n");
  const std::string missing = (fs::canonical(dir_) / "missing.pass").string();
  ExpectStartThenFailure(Run({"-encryptionPasswordFile", missing}), "Failed to read the archive password",
                         "read the archive password: open " + missing + ": No such file or directory");
  // The file is missing here as well, yet the conflict between the two options is what gets
  // reported, so giving both is refused whether or not the file could be read.
  ExpectStartThenFailure(Run({"-encryptionPasswordFile", missing, "-encryptionPassword", kZipPassword}),
                         "Failed to read the archive password",
                         "give the archive password with -encryptionPassword or -encryptionPasswordFile, not both");
}

TEST_F(CommandTest, AnEmptyDatabasePasswordFailsNamingTheFile) {
  // The name is present with nothing after the "=", so the message says "is empty" and names the
  // file, where an absent name gives "not found".
  WriteProperties("MONGOD_ADMIN_PASSWORD=\n");
  const fs::path file = fs::canonical(dir_) / "TULP" / "mongodb-vx" / "mongod.properties";
  ExpectStartThenFailure(Run({}), "Failed to read MongoDB options",
                         "MONGOD_ADMIN_PASSWORD is empty in " + file.string());
}

// A signal that ends the run while the password prompt has the terminal's
// echo off gives the terminal its settings back: the operator's shell does
// not go on without echo.
TEST_F(CommandTest, ASignalAtThePasswordPromptLeavesTheTerminalAsItWas) {
  WriteProperties(std::string("MONGOD_ADMIN_PASSWORD=") + kDbPassword + "\n");
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    int terminal = -1;
    int operator_side = -1;
    // `operator_side` is the end a program sees as its terminal and becomes the command's standard
    // input; `terminal` is the controlling end. Each signal gets a new pair, so settings left by
    // one round cannot affect the next.
    ASSERT_EQ(openpty(&terminal, &operator_side, nullptr, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(tcgetattr(operator_side, &before), 0);
    // If echo were off from the start, the later checks would pass without the command having done
    // anything.
    ASSERT_NE(before.c_lflag & ECHO, 0u);
    const pid_t pid = Start({"-inputFile", "backup.zip"}, {}, "", operator_side);
    ASSERT_GT(pid, 0);
    // The prompt shows once echo is off.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Standard error goes to a file, so the prompt is found by polling that file. The deadline
    // keeps a command that never prompts from holding the loop forever; the echo check below then
    // reports the failure.
    while (ReadFile(ErrFile()).find("Archive password: ") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    termios asking{};
    ASSERT_EQ(tcgetattr(operator_side, &asking), 0);
    EXPECT_EQ(asking.c_lflag & ECHO, 0u) << "no prompt without echo seen";
    kill(pid, signal);
    const Outcome outcome = Wait(pid);
    // For example 143 for SIGTERM (15), 129 for SIGHUP (1) and 130 for SIGINT (2).
    EXPECT_EQ(outcome.status, 128 + signal) << outcome.err;
    termios after{};
    // The test holds its own descriptor of the terminal, so the settings can still be read after
    // the command has ended.
    ASSERT_EQ(tcgetattr(operator_side, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(std::vector<cc_t>(after.c_cc, after.c_cc + NCCS), std::vector<cc_t>(before.c_cc, before.c_cc + NCCS));
    close(operator_side);
    close(terminal);
  }
}

TEST_F(CommandTest, AMalformedDotenvIsIgnoredWithAWarningNamingTheLine) {
  // The empty database password ends this run early, after .env has been read, so no server is
  // needed.
  WriteProperties("MONGOD_ADMIN_PASSWORD=\n");
  // The first line is well formed and holds the ZIP password; the second has a space where the "="
  // belongs. Both carry a secret, so a warning that quoted either line would be caught by
  // ExpectNoSecret.
  std::ofstream(dir_ / ".env") << "VX8_ENCRYPTION_PASSWORD=" << kZipPassword << "\nAWS_SECRET_ACCESS_KEY " << kAwsSecret
                               << "\n";
  const Outcome outcome = Run({});
  ASSERT_GE(outcome.lines.size(), 1u) << outcome.out;
  // The warning comes before the start line, so the lines are checked by index here and not with
  // ExpectStartThenFailure.
  EXPECT_EQ(outcome.lines[0].value("level", ""), "warn");
  EXPECT_EQ(outcome.lines[0].value("msg", ""), "Ignoring .env: it cannot be read as NAME=value lines");
  EXPECT_EQ(outcome.lines[0].value("error", ""), ".env: line 2: expected \"=\" after AWS_SECRET_ACCESS_KEY");
  ExpectNoSecret(outcome);
}

}  // namespace
