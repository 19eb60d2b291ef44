// Whole importer runs while a part of the installation fails or works
// against it: a store that goes away, a console that answers 503 or not at
// all, a setup service that answers 500 or redirects the certificate upload,
// a backup crafted to take more than it holds, and SIGINT or SIGTERM at two
// points of a run. Each run must
// end with its status and error text, within its bound, leave no work folder
// and print no secret, in its standard streams or in its log files (rotated
// and compressed ones included). Once the fault is gone, a second run leaves
// the scanning-service documents as a clean run does.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <optional>
#include <mutex>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "crafted_archives.h"
#include "faults_fixture.h"
#include "raw_zip.h"
#include "test_server.h"
#include "zip_fixture.h"

namespace faults {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

// Runs the rest of its command line with the open-file limit at 1024, or
// the file-size limit at 16 MiB.
const std::vector<std::string> kOpenFileLimit = {"sh", "-c", "ulimit -n 1024 && exec \"$@\"", "sh"};
const std::vector<std::string> kFileSizeLimit = {"sh", "-c", "ulimit -f 16384 && exec \"$@\"", "sh"};

// An HTTP server of the case's own on a free loopback port that answers
// every request with `status`, or, with status 0, holds every request
// unanswered until it goes away. It counts the requests.
class FaultyServer {
 public:
  explicit FaultyServer(int status) : status_(status) {
    server_->Get(".*", [this](const httplib::Request&, httplib::Response& response) { Answer(response); });
    server_->Post(".*", [this](const httplib::Request&, httplib::Response& response) { Answer(response); });
    server_->Put(".*", [this](const httplib::Request&, httplib::Response& response) { Answer(response); });
  }
  ~FaultyServer() {
    {
      const std::lock_guard lock(mutex_);
      released_ = true;
    }
    released_changed_.notify_all();
  }
  std::string url() const { return server_.url(); }
  int requests() const { return requests_; }

 private:
  void Answer(httplib::Response& response) {
    ++requests_;
    if (status_ == 0) {
      std::unique_lock lock(mutex_);
      released_changed_.wait(lock, [this] { return released_; });
    }
    response.status = status_ == 0 ? 503 : status_;
    response.set_content(R"({"message":"unavailable"})", "application/json");
  }

  int status_;
  std::atomic<int> requests_ = 0;
  std::mutex mutex_;
  std::condition_variable released_changed_;
  bool released_ = false;
  // Last: stopped first, while what its handlers use still exists.
  httptest::TestServer server_;
};

// A setup service of the case's own that answers the reachability check
// (GET) and redirects the certificate upload (POST) to `location` with
// `status`. It counts the requests.
class RedirectingSetupService {
 public:
  RedirectingSetupService(int status, std::string location) : status_(status), location_(std::move(location)) {
    server_->Get(".*", [this](const httplib::Request&, httplib::Response&) { ++requests_; });
    server_->Post(".*", [this](const httplib::Request&, httplib::Response& response) {
      ++requests_;
      response.set_redirect(location_, status_);
    });
  }
  std::string url() const { return server_.url(); }
  int requests() const { return requests_; }

 private:
  int status_;
  std::string location_;
  std::atomic<int> requests_ = 0;
  // Last: stopped first, while what its handlers use still exists.
  httptest::TestServer server_;
};

// The run every other case is measured against: it succeeds, its log is
// large enough to be rotated and compressed, and none of it holds a secret.
TEST_F(FaultsTest, ACleanRunPrintsNoSecretInAnyOutput) {
  const FinishedRun run = RunImporter(BackupKind::kLarge, Installation());
  ASSERT_EQ(run.status, CleanStatus(BackupKind::kLarge)) << run.shown;
  EXPECT_TRUE(run.Logged("VX8 importer completed with failures")) << run.shown;
  EXPECT_TRUE(run.Logged("Successfully cleaned up unzipped folder")) << run.shown;
  EXPECT_EQ(run.logs.current, 1);
  EXPECT_GE(run.logs.compressed + run.logs.rotated, 1) << "the log was never rotated";
  RememberCleanDocuments(BackupKind::kLarge);
}

TEST_F(FaultsTest, ADatabaseStoppedMidInventoryEndsTheRunWithinMinutes) {
  bool stopped = false;
  const FinishedRun run = RunImporter(BackupKind::kLarge, Installation(), [&](e2e::RunningProgram& program) {
    stopped = WaitForCoreInstances(program, 200);
    platform_->mongo_port().Close();
  });
  ASSERT_TRUE(stopped) << "the inventory ended before the database could be stopped:\n" << run.shown;
  ASSERT_TRUE(platform_->mongo_port().Open());

  EXPECT_EQ(run.status, 1) << run.shown;
  EXPECT_LT(run.took, 120s);
  EXPECT_THAT(run.FailedWith(), StartsWith("import product configuration: import instances: import instances: "))
      << run.shown;
  EXPECT_TRUE(run.Logged("Importing Product configuration"));
  EXPECT_FALSE(run.Logged("Importing instances completed")) << run.shown;
  EXPECT_FALSE(run.Logged("Importing Secure connection configuration")) << run.shown;
  ExpectConvergence(BackupKind::kLarge);
}

// The settings check before the first write asks the cache too: a run
// without it ends there, with nothing written.
TEST_F(FaultsTest, ARedisStoppedEndsTheRunBeforeTheFirstWrite) {
  const nlohmann::json before = StoreSnapshot();
  platform_->redis_port().Close();
  const FinishedRun run = RunImporter(BackupKind::kSample, Installation());
  ASSERT_TRUE(platform_->redis_port().Open());

  EXPECT_EQ(run.status, 1) << run.shown;
  EXPECT_LT(run.took, 60s);
  EXPECT_THAT(run.FailedWith(), StartsWith("import regcode: check cache: ")) << run.shown;
  EXPECT_EQ(StoreSnapshot(), before);
  for (const char* later : {"Importing RegCode", "Importing Email Server VX8Settings", "Importing Product configuration",
                            "Importing Secure connection configuration"}) {
    EXPECT_FALSE(run.Logged(later)) << later << "\n" << run.shown;
  }
  auto documents = platform_->ReadScanningDocuments(BackupKind::kSample);
  ASSERT_TRUE(documents) << documents.error().message();
  for (const auto& [collection, list] : *documents) EXPECT_THAT(list, IsEmpty()) << collection;
  ExpectConvergence(BackupKind::kSample);
}

// The object store sits behind the console; with it gone the console's
// store path fails every upload. Each vpack version fails alone and the run
// goes on to its end, which it reaches with failures.
TEST_F(FaultsTest, AnObjectStoreStoppedFailsEachVpackVersionAndTheRunEndsWithFailures) {
  const int dead_port = testsupport::FreeTcpPort();
  auto console = testsupport::ConsoleServer::Start(
      {.object_store = {"http://127.0.0.1:" + std::to_string(dead_port), platform_->store().access_key_id(),
                        platform_->store().secret_access_key()}});
  ASSERT_TRUE(console) << console.error().message();
  const FinishedRun run = RunImporter(BackupKind::kSample, {(*console)->console_url(), (*console)->setup_url()});

  EXPECT_EQ(run.status, 3) << run.shown;
  EXPECT_LT(run.took, 120s);
  int failed_versions = 0;
  for (const e2e::LogLine& line : run.lines) {
    if (line.msg == "Failed to walk through vpack directory") ++failed_versions;
    EXPECT_NE(line.msg, "Successfully uploaded vpack files to S3") << line.line.dump();
  }
  EXPECT_EQ(failed_versions, 4) << run.shown;  // one per product of the sample
  EXPECT_TRUE(run.Logged("Importing vpack completed")) << run.shown;
  EXPECT_TRUE(run.Logged("Importing Secure connection configuration")) << run.shown;
  ExpectConvergence(BackupKind::kSample);
}

// The console is asked once whether it has finished initialising; a console
// that fails or keeps silent ends the run before anything is extracted.
TEST_F(FaultsTest, AConsoleThatAnswers503OrNothingEndsTheRunAfterOneRequest) {
  struct Case {
    const char* name;
    int status;  // 0: never answers
    std::chrono::seconds at_least;
    std::chrono::seconds bound;
  };
  for (const Case& c : {Case{"503", 503, 0s, 30s}, Case{"no answer", 0, 55s, 100s}}) {
    SCOPED_TRACE(c.name);
    FaultyServer console(c.status);
    const FinishedRun run = RunImporter(BackupKind::kSample, {console.url(), Installation().setup_url});

    EXPECT_EQ(run.status, 1) << run.shown;
    EXPECT_GE(run.took, c.at_least);
    EXPECT_LT(run.took, c.bound);
    EXPECT_EQ(console.requests(), 1);
    EXPECT_THAT(run.FailedWith(), StartsWith("failed to check op init status: ")) << run.shown;
    EXPECT_FALSE(run.Logged("Unzipping input file")) << run.shown;
  }
  ExpectConvergence(BackupKind::kSample);
}

// The certificate and its key go to the setup service given or nowhere: a
// service that fails the upload, or answers it with a redirect to a server
// of its choosing, ends the run; that server hears nothing, and the secure
// connection stays as it was.
TEST_F(FaultsTest, ASetupServiceThatFailsOrRedirectsTheUploadGetsNoKeyElsewhereAndWritesNoDocument) {
  auto store = e2e::TargetStore::Connect(platform_->mongod().password(), platform_->mongod().ca_file());
  ASSERT_TRUE(store) << store.error().message();
  const auto secure_connection = [](const std::vector<nlohmann::json>& documents) {
    std::map<std::string, nlohmann::json> by_account;
    for (const nlohmann::json& document : documents) {
      by_account[document.value("account_id", "")] = {document["ssl_configuration"], document["device_api"]};
    }
    return by_account;
  };
  for (const int status : {500, 307, 308}) {
    SCOPED_TRACE(status);
    FaultyServer elsewhere(200);
    const std::string location = elsewhere.url() + "/setup/uploadcert";
    FaultyServer failing(status);
    RedirectingSetupService redirecting(status, location);
    const bool redirects = status != 500;
    const std::string setup_url = redirects ? redirecting.url() : failing.url();
    const std::string error =
        redirects ? fmt::format("POST \"{}/setup/uploadcert\": answered with status {}, a redirect to \"{}\"; "
                                "redirects are not followed",
                                setup_url, status, location)
                  : "unexpected status code: 500";
    auto before = (*store)->Database("qel");
    ASSERT_TRUE(before) << before.error().message();
    const FinishedRun run = RunImporter(BackupKind::kSample, {Installation().console_url, setup_url});

    EXPECT_EQ(run.status, 1) << run.shown;
    EXPECT_LT(run.took, 120s);
    const e2e::LogLine* last_error = run.LastError();
    ASSERT_NE(last_error, nullptr) << run.shown;
    EXPECT_EQ(last_error->msg, "Failed to start importer") << run.shown;
    EXPECT_EQ(last_error->line.value("error", ""), "import secure config: failed to post ssl config: " + error)
        << run.shown;
    // The check before the first write, then the certificate once.
    EXPECT_EQ(redirects ? redirecting.requests() : failing.requests(), 2);
    EXPECT_EQ(elsewhere.requests(), 0) << "a request was sent again to the redirect's target";
    // The mail settings step before it writes into the same documents.
    auto after = (*store)->Database("qel");
    ASSERT_TRUE(after) << after.error().message();
    EXPECT_EQ(secure_connection((*after)["onp_config"]), secure_connection((*before)["onp_config"]));
    EXPECT_FALSE((*before)["onp_config"].empty());
  }
  ExpectConvergence(BackupKind::kSample);
}

// The address space a refused run takes when nothing in its backup is
// hostile, found by lowering the limit until such a run failed (below about
// 105 MiB the extraction's writer thread cannot be started and the run
// aborts): the program and its libraries mapped (60 MiB), the stacks of its
// two other threads (16 MiB), heap and buffers. Unlimited it maps up to
// 297 MiB, the rest being the 64 MiB reserve malloc sets aside for each
// thread's arena, which it does without under a limit.
constexpr std::uint64_t kRefusedRunAddressSpace = 112ull << 20;

// Runs the rest of its command line in the address space of a refused run
// and 64 MiB more.
const std::vector<std::string> kAddressSpaceLimit = {
    "sh", "-c", "ulimit -v " + std::to_string((kRefusedRunAddressSpace + (64ull << 20)) / 1024) + " && exec \"$@\"",
    "sh"};

// Backups crafted to take more memory or disk than they hold: each is
// refused whole with its message within that limit (parsed, the metadata's
// list alone takes more than a gigabyte), with nothing written to the stores
// and no work folder left.
TEST_F(FaultsTest, ACraftedBackupIsRefusedWithin64MiBAndWritesNothing) {
  const std::string& password = platform_->secrets().archive_password;
  const fs::path dir = case_dir_ / "backups";
  fs::create_directories(dir);
  const auto encrypted = [&](const std::string& name, const std::vector<archiver_test::FixtureEntry>& entries) {
    archiver_test::WriteZip(dir / name, entries, password);
    return dir / name;
  };
  const auto plain = [&](const std::string& name, const std::vector<archiver_test::RawEntry>& entries) {
    archiver_test::WriteFile(dir / name, archiver_test::BuildRawZip(entries, {.zip64 = true}).bytes);
    return dir / name;
  };
  const std::string metadata = "dbVersion: 1\n";
  const std::string record = R"({"productType":"ZNCORE","name":"core-crafted"})" "\n";
  const std::string data = archiver_test::ReadFile(encrypted("jzt.zip", {{.name = "data/instance.json", .content = record}}));
  const std::string too_large = archiver_test::MetadataTooLargeToParse();
  constexpr std::uint64_t kPetabyte = 1ull << 50;
  const std::string work_folder = case_dir_.string() + "/run-[0-9]+/tmp/vx8importer_[0-9]{14}_[A-Za-z0-9]{6}";

  const struct {
    const char* name;
    fs::path backup;
    std::string error;  // a regular expression
  } cases[] = {
      {"metadata too large to be parsed",
       encrypted("huge-metadata.zip", {{.name = "metadata.yml", .content = too_large}, {.name = "jzt.zip", .content = data}}),
       "load vx8 metadata from " + work_folder + "/metadata.yml: metadata file too large: " +
           std::to_string(too_large.size()) + " bytes"},
      {"two records over one entry",
       [&] {
         const fs::path backup =
             encrypted("overlapping.zip", {{.name = "metadata.yml", .content = metadata}, {.name = "jzt.zip", .content = data}});
         archiver_test::PointSecondRecordAtFirstEntry(backup);
         return backup;
       }(),
       "unzip input file: open zip reader " + (dir / "overlapping.zip").string() + ": zip: overlapping entries"},
      {"an instance file given twice in the data archive",
       encrypted("instance-twice.zip",
                 {{.name = "metadata.yml", .content = metadata},
                  {.name = "jzt.zip",
                   .content = archiver_test::ReadFile(encrypted(
                       "jzt-twice.zip", {{.name = "data/instance.json", .content = record},
                                         {.name = "data/../data/instance.json", .content = record + record}}))}}),
       "unzip data file " + work_folder + "/jzt.zip: zip: duplicate entry \"data/instance.json\""},
      {"a backup declaring a petabyte",
       plain("petabyte.zip", {{.name = "metadata.yml", .content = metadata},
                              {.name = "jzt.zip", .content = data, .declared_size = kPetabyte}}),
       "unzip input file: not enough space in " + work_folder + " to extract " + (dir / "petabyte.zip").string() +
           ": needs [0-9]+, has [0-9]+"},
      {"a data archive declaring a petabyte",
       encrypted("petabyte-data.zip",
                 {{.name = "metadata.yml", .content = metadata},
                  {.name = "jzt.zip",
                   .content = archiver_test::BuildRawZip(
                                  {{.name = "data/instance.json", .content = record, .declared_size = kPetabyte}},
                                  {.zip64 = true})
                                  .bytes}}),
       "unzip data file " + work_folder + "/jzt.zip: not enough space in " + work_folder + "/unzipped to extract " +
           work_folder + "/jzt.zip: needs [0-9]+, has [0-9]+"},
  };
  const nlohmann::json seeded = StoreSnapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FinishedRun run = RunImporter(c.backup, Installation(), {}, {.wrapper = kAddressSpaceLimit});

    EXPECT_EQ(run.status, 1) << "past the memory limit the run aborts\n" << run.shown;
    const e2e::LogLine* last_error = run.LastError();
    ASSERT_NE(last_error, nullptr) << run.shown;
    EXPECT_EQ(last_error->msg, "Failed to start importer") << run.shown;
    EXPECT_THAT(last_error->line.value("error", ""), MatchesRegex(c.error)) << run.shown;
    EXPECT_EQ(StoreSnapshot(), seeded) << "the run wrote to the stores";
  }
}

// Each signal that ends a process and can be caught, while the backup is
// being extracted; SIGINT and SIGTERM also while the inventory is being
// imported.
struct Interruption {
  int signal;
  bool during_inventory;
};

class InterruptedRunTest : public FaultsTest, public ::testing::WithParamInterface<Interruption> {};

TEST_P(InterruptedRunTest, RemovesTheWorkFolderAndEndsWith128PlusTheSignal) {
  const Interruption interruption = GetParam();
  const BackupKind kind = interruption.during_inventory ? BackupKind::kLarge : BackupKind::kPadded;
  bool signalled = false;
  const FinishedRun run = RunImporter(kind, Installation(), [&](e2e::RunningProgram& program) {
    if (interruption.during_inventory) {
      signalled = WaitForCoreInstances(program, 100);
    } else {
      signalled = WaitForExtraction(program, case_dir_ / ("run-" + std::to_string(runs_)) / "tmp").has_value();
    }
    if (signalled) program.Signal(interruption.signal);
  });
  ASSERT_TRUE(signalled) << "the run never reached the point of the signal:\n" << run.shown;

  EXPECT_EQ(run.status, 128 + interruption.signal) << run.shown;
  EXPECT_LT(run.took, 120s);
  EXPECT_FALSE(fs::exists("/dev/shm/mongoc-" + std::to_string(run.pid))) << "the driver segment is left";
  ASSERT_FALSE(run.lines.empty()) << run.shown;
  EXPECT_EQ(run.lines.back().msg, "Import interrupted") << run.shown;
  EXPECT_EQ(run.lines.back().level, "error");
  // The signal came at the point it was meant for.
  if (interruption.during_inventory) {
    EXPECT_TRUE(run.Logged("Start importing instances")) << run.shown;
    EXPECT_FALSE(run.Logged("Importing instances completed")) << run.shown;
  } else {
    EXPECT_FALSE(run.Logged("Checking VX8 metadata and VX10 version compatibility")) << run.shown;
  }
  ExpectConvergence(kind);
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedRunTest,
                         ::testing::Values(Interruption{SIGINT, false}, Interruption{SIGTERM, false},
                                           Interruption{SIGHUP, false}, Interruption{SIGQUIT, false},
                                           Interruption{SIGUSR1, false}, Interruption{SIGUSR2, false},
                                           Interruption{SIGALRM, false}, Interruption{SIGINT, true},
                                           Interruption{SIGTERM, true}),
                         [](const ::testing::TestParamInfo<Interruption>& param_info) {
                           return std::string(sigabbrev_np(param_info.param.signal)) +
                                  (param_info.param.during_inventory ? "DuringInventory" : "DuringExtraction");
                         });

// Two runs of one installation started together: the one that comes second
// ends at once, naming the other, and the store holds what one run leaves.
TEST_F(FaultsTest, TwoRunsStartedTogetherOneRefusesAndNothingIsDoubled) {
  FinishedRun second;
  const FinishedRun first = RunImporter(BackupKind::kLarge, Installation(), [&](e2e::RunningProgram&) {
    second = RunImporter(BackupKind::kLarge, Installation());
  });
  // The refused run ends with 1, the other as a clean run does.
  const bool first_won = first.status != 1;
  const FinishedRun& winner = first_won ? first : second;
  const FinishedRun& refused = first_won ? second : first;

  ASSERT_EQ(winner.status, CleanStatus(BackupKind::kLarge)) << winner.shown;
  EXPECT_EQ(refused.status, 1) << refused.shown;
  EXPECT_EQ(refused.FailedWith(), "another vx8importer run is in progress (pid " + std::to_string(winner.pid) + ")")
      << refused.shown;
  EXPECT_FALSE(refused.Logged("Unzipping input file")) << refused.shown;
  auto documents = platform_->ReadScanningDocuments(BackupKind::kLarge);
  ASSERT_TRUE(documents) << documents.error().message();
  const auto counts = DocumentCounts();

  EXPECT_EQ(nlohmann::json(*documents), nlohmann::json(CleanDocuments(BackupKind::kLarge)));
  EXPECT_EQ(counts, CleanCounts(BackupKind::kLarge)) << "documents per collection after the two runs, and after one";
}

// A run killed with SIGKILL cannot clean up; the next run sweeps its work
// folder and its driver segment, and says so.
TEST_F(FaultsTest, TheNextRunSweepsWhatAKilledRunLeft) {
  const fs::path tmpdir = case_dir_ / "shared-tmp";
  std::optional<fs::path> left;
  const FinishedRun killed = RunImporter(
      BackupKind::kPadded, Installation(),
      [&](e2e::RunningProgram& program) {
        left = WaitForExtraction(program, tmpdir);
        if (left) program.Signal(SIGKILL);
      },
      {.tmpdir = tmpdir});
  ASSERT_TRUE(left) << "the run never reached the extraction:\n" << killed.shown;
  EXPECT_EQ(killed.status, 128 + SIGKILL);
  EXPECT_THAT(Left(tmpdir), ElementsAre(left->filename().string()));
  const fs::path segment = "/dev/shm/mongoc-" + std::to_string(killed.pid);
  EXPECT_TRUE(fs::exists(segment)) << "the driver makes its segment when it is loaded";

  const FinishedRun next = RunImporter(BackupKind::kSample, Installation(), {}, {.tmpdir = tmpdir});

  ASSERT_EQ(next.status, 0) << next.shown;
  EXPECT_THAT(Left(tmpdir), IsEmpty());
  EXPECT_FALSE(fs::exists(segment));
  const e2e::LogLine* swept = e2e::FindLogLine(next.lines, "Removed work folder of an earlier run");
  ASSERT_NE(swept, nullptr) << next.shown;
  EXPECT_EQ(swept->level, "info");
  EXPECT_EQ(swept->line.value("folder", ""), left->string());
  const e2e::LogLine* segment_swept = e2e::FindLogLine(next.lines, "Removed database driver segment of an earlier run");
  ASSERT_NE(segment_swept, nullptr) << next.shown;
  EXPECT_EQ(segment_swept->line.value("file", ""), segment.string());
}

// A limit reached while the backup is being extracted fails the run with
// status 1 and leaves nothing: a file-size limit fails the write (it never
// kills the run), and a tree deeper than the open-file limit is refused.
TEST_F(FaultsTest, ALimitReachedDuringTheExtractionFailsTheRunAndLeavesNothing) {
  const struct {
    const char* name;
    BackupKind kind;
    const std::vector<std::string>& wrapper;
    const char* error;
  } cases[] = {
      {"file size", BackupKind::kPadded, kFileSizeLimit, "File too large"},
      {"open files", BackupKind::kDeepTree, kOpenFileLimit, "archiver: entry is nested too deeply"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FinishedRun run = RunImporter(c.kind, Installation(), {}, {.wrapper = c.wrapper});

    EXPECT_EQ(run.status, 1) << run.shown;
    EXPECT_THAT(run.FailedWith(), HasSubstr(c.error)) << run.shown;
    EXPECT_TRUE(run.Logged("Successfully cleaned up unzipped folder")) << run.shown;
  }
}

// Every settings record is read before the first write: a mail block that
// cannot be read fails the run with no store changed.
TEST_F(FaultsTest, AnUnreadableMailBlockFailsTheRunBeforeAnyWrite) {
  const auto uploads = [this] {
    auto requests = platform_->store().console().SetupRequests();
    EXPECT_TRUE(requests) << requests.error().message();
    return requests ? std::count_if(requests->begin(), requests->end(),
                                    [](const testsupport::SetupRequest& request) { return request.method == "POST"; })
                    : -1;
  };
  const nlohmann::json before = StoreSnapshot();
  const auto uploads_before = uploads();
  const FinishedRun run = RunImporter(BackupKind::kBrokenMailSettings, Installation());

  EXPECT_EQ(run.status, 1) << run.shown;
  EXPECT_THAT(run.FailedWith(), StartsWith("import SMTP settings: load vx8 settings: ")) << run.shown;
  EXPECT_FALSE(run.Logged("Importing RegCode")) << run.shown;
  EXPECT_EQ(StoreSnapshot(), before);
  EXPECT_EQ(uploads(), uploads_before) << "the certificate went to the setup service";
}

}  // namespace
}  // namespace faults
