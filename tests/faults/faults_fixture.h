#pragma once

// The fixture of the whole importer runs against the fault cases' platform
// (fault_platform.h): each case gets a freshly seeded installation and a
// folder of its own; a run is started as an operator would start it, and
// its outputs are read back and searched for every secret of the platform.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fault_platform.h"
#include "run_records.h"
#include "target_store.h"

namespace faults {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline constexpr const char* kImporter = VX8IMPORTER;
// The databases an import writes to.
inline constexpr const char* kImportedDatabases[] = {"qel", "vantor_console", "vantor_zncore", "vantor_znicap",
                                                     "pmp_device"};

// The platform of the whole test binary, started before the first case.
class PlatformEnvironment : public ::testing::Environment {
 public:
  static FaultPlatform* platform() { return platform_.get(); }
  void SetUp() override;
  void TearDown() override { platform_.reset(); }

 private:
  static inline std::unique_ptr<FaultPlatform> platform_;
};

// Where a run finds the console and the setup service.
struct Target {
  std::string console_url;
  std::string setup_url;
};

// How a run is started, beyond its backup and target.
struct RunSetup {
  // Put before the importer's command line: a shell that lowers a limit.
  std::vector<std::string> wrapper;
  // The temporary folder of an earlier run instead of a fresh one; then what
  // the run leaves there is not checked.
  std::optional<std::filesystem::path> tmpdir;
};

// One finished run, with its log lines read from its log files.
struct FinishedRun {
  pid_t pid = -1;
  int status = -1;
  std::chrono::steady_clock::duration took{};
  std::vector<e2e::LogLine> lines;
  std::string shown;  // streams and log files, secrets masked, for failure messages
  LogFiles logs;

  bool Logged(const std::string& msg) const { return e2e::FindLogLine(lines, msg) != nullptr; }
  // The error of the run's last line "Failed to start importer".
  std::string FailedWith() const {
    const e2e::LogLine* failed = e2e::FindLogLine(lines, "Failed to start importer");
    return failed == nullptr ? "" : failed->line.value("error", "");
  }
  // The last error line, or nullptr.
  const e2e::LogLine* LastError() const {
    const auto last = std::find_if(lines.rbegin(), lines.rend(), [](const e2e::LogLine& line) { return line.level == "error"; });
    return last == lines.rend() ? nullptr : &*last;
  }
};


class FaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_ = PlatformEnvironment::platform();
    ASSERT_NE(platform_, nullptr);
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    std::replace(name.begin(), name.end(), '/', '_');
    case_dir_ = platform_->folder() / "cases" / name;
    fs::create_directories(case_dir_);
    auto seeded = platform_->Seed();
    ASSERT_TRUE(seeded) << seeded.error().message();
  }

  Target Installation() const {
    const auto& console = platform_->store().console();
    return {console.console_url(), console.setup_url()};
  }

  // Runs the importer on the backup `kind`; `during` is called once the
  // program runs and may act on it, the stores or the case's servers.
  FinishedRun RunImporter(BackupKind kind, const Target& target,
                  const std::function<void(e2e::RunningProgram&)>& during = {}, const RunSetup& setup = {}) {
    auto backup = platform_->Backup(kind);
    if (!backup) {
      ADD_FAILURE() << backup.error().message();
      return {};
    }
    return RunImporter(*backup, target, during, setup);
  }

  // The same on the archive at `backup`.
  FinishedRun RunImporter(const fs::path& backup, const Target& target,
                          const std::function<void(e2e::RunningProgram&)>& during = {}, const RunSetup& setup = {}) {
    const fs::path run_dir = case_dir_ / ("run-" + std::to_string(++runs_));
    const fs::path tmpdir = setup.tmpdir.value_or(run_dir / "tmp");
    const fs::path logs = run_dir / "logs";
    fs::create_directories(tmpdir);
    fs::create_directories(logs);
    std::vector<std::string> argv = setup.wrapper;
    argv.insert(argv.end(), {kImporter, "-inputFile", backup.string(), "-encryptionPassword",
                             platform_->secrets().archive_password, "-baseURL", target.console_url,
                             "-vantorSetupURL", target.setup_url});
    const auto started = std::chrono::steady_clock::now();
    auto program = e2e::RunningProgram::Start(
        {argv, platform_->RunEnvironment(tmpdir, logs / "vx8importer.log"), platform_->folder().string()});
    if (!program) {
      ADD_FAILURE() << program.error().message();
      return {};
    }
    const pid_t pid = (*program)->pid();
    if (during) during(**program);
    auto outcome = (*program)->Wait();
    FinishedRun run;
    run.pid = pid;
    run.took = std::chrono::steady_clock::now() - started;
    if (!outcome) {
      ADD_FAILURE() << outcome.error().message();
      return run;
    }
    run.status = outcome->status;
    auto files = ReadLogFiles(logs);
    if (!files) ADD_FAILURE() << files.error().message();
    else run.logs = *files;
    const std::string everything = outcome->out + outcome->err + run.logs.text;
    run.lines = e2e::ParseLogLines(run.logs.text);
    run.shown = Masked(everything);
    for (const auto& [what, secret] : platform_->Secrets()) {
      EXPECT_EQ(everything.find(secret), std::string::npos) << what << " is in an output of run " << runs_;
    }
    if (!setup.tmpdir) {
      EXPECT_THAT(Left(tmpdir), ::testing::IsEmpty()) << "left in the temporary folder of run " << runs_;
    }
    return run;
  }

  static std::vector<std::string> Left(const fs::path& folder) {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
    return left;
  }

  // How a clean run over `kind` ends: the large backup's records without a
  // product type fail, so it ends with failures (3).
  static int CleanStatus(BackupKind kind) { return kind == BackupKind::kLarge ? 3 : 0; }

  // After the fault is gone: a run over the same backup ends as a clean run
  // does and leaves the scanning-service documents of a clean run.
  void ExpectConvergence(BackupKind kind) {
    const FinishedRun again = RunImporter(kind, Installation());
    ASSERT_EQ(again.status, CleanStatus(kind)) << again.shown;
    auto documents = platform_->ReadScanningDocuments(kind);
    ASSERT_TRUE(documents) << documents.error().message();
    const ScanningDocuments& clean = CleanDocuments(kind);
    ASSERT_FALSE(clean.empty());
    EXPECT_EQ(nlohmann::json(*documents), nlohmann::json(clean));
  }

  // The scanning-service documents of a clean run over `kind`, made once
  // per binary on a freshly seeded store; callers have read theirs before.
  const ScanningDocuments& CleanDocuments(BackupKind kind) {
    // The padded backup imports what the sample does.
    if (kind == BackupKind::kPadded) kind = BackupKind::kSample;
    if (auto known = clean_documents_.find(kind); known != clean_documents_.end()) return known->second;
    if (auto seeded = platform_->Seed(); !seeded) ADD_FAILURE() << seeded.error().message();
    const FinishedRun run = RunImporter(kind, Installation());
    EXPECT_EQ(run.status, CleanStatus(kind)) << run.shown;
    RememberCleanDocuments(kind);
    return clean_documents_[kind];
  }

  // How many documents each collection holds after a clean run over `kind`.
  const std::map<std::string, std::size_t>& CleanCounts(BackupKind kind) {
    CleanDocuments(kind);
    return clean_counts_[kind == BackupKind::kPadded ? BackupKind::kSample : kind];
  }

  // What the store holds now, after a clean run over `kind`.
  void RememberCleanDocuments(BackupKind kind) {
    auto documents = platform_->ReadScanningDocuments(kind);
    EXPECT_TRUE(documents) << documents.error().message();
    clean_documents_[kind] = documents ? *documents : ScanningDocuments{};
    clean_counts_[kind] = DocumentCounts();
  }

  // Waits until the store holds at least `count` Core instances, while the
  // program still runs; false when it ended first or after two minutes.
  bool WaitForCoreInstances(e2e::RunningProgram& program, std::int64_t count) {
    auto store = e2e::TargetStore::Connect(platform_->mongod().password(), platform_->mongod().ca_file());
    if (!store) return false;
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < deadline && !program.Ended()) {
      auto stored = (*store)->Count("vantor_zncore", "instance");
      if (stored && *stored >= count) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  // Waits until the data archive appears in a work folder below `tmpdir`
  // while the program still runs, and names that folder; nothing when it
  // ended first or after a minute. The archive appears while the backup is
  // being extracted; the padded backup keeps both extractions going a while.
  static std::optional<fs::path> WaitForExtraction(e2e::RunningProgram& program, const fs::path& tmpdir) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline && !program.Ended()) {
      std::error_code ignored;
      for (const auto& entry : fs::directory_iterator(tmpdir, ignored)) {
        if (fs::exists(entry.path() / "jzt.zip")) return entry.path();
      }
      std::this_thread::sleep_for(2ms);
    }
    return std::nullopt;
  }

  // Every document of every database an import writes, and every Redis key.
  nlohmann::json StoreSnapshot() const {
    auto store = e2e::TargetStore::Connect(platform_->mongod().password(), platform_->mongod().ca_file());
    if (!store) {
      ADD_FAILURE() << store.error().message();
      return {};
    }
    nlohmann::json snapshot;
    for (const char* database : kImportedDatabases) {
      auto documents = (*store)->Database(database);
      if (!documents) ADD_FAILURE() << documents.error().message();
      else snapshot[database] = *documents;
    }
    auto keys = e2e::RedisKeys();
    if (!keys) ADD_FAILURE() << keys.error().message();
    else snapshot["redis"] = *keys;
    return snapshot;
  }

  // How many documents each collection of those databases holds.
  std::map<std::string, std::size_t> DocumentCounts() const {
    std::map<std::string, std::size_t> counts;
    const nlohmann::json snapshot = StoreSnapshot();
    for (const char* database : kImportedDatabases) {
      for (const auto& [collection, documents] : snapshot[database].items()) {
        counts[std::string(database) + "." + collection] = documents.size();
      }
    }
    return counts;
  }

  std::string Masked(std::string text) const {
    const auto secrets = platform_->Secrets();
    for (std::size_t i = 0; i < secrets.size(); ++i) {
      const std::string label = "<" + secrets[i].first + ">";
      for (auto at = text.find(secrets[i].second); at != std::string::npos;
           at = text.find(secrets[i].second, at + label.size())) {
        text.replace(at, secrets[i].second.size(), label);
      }
    }
    return text;
  }

  FaultPlatform* platform_ = nullptr;
  fs::path case_dir_;
  int runs_ = 0;
  // Shared by the cases, like the platform.
  static inline std::map<BackupKind, ScanningDocuments> clean_documents_;
  static inline std::map<BackupKind, std::map<std::string, std::size_t>> clean_counts_;
};

}  // namespace faults
