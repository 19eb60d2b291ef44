// Whole import runs against real services: the MongoDB stand-in, Redis and
// the console stand-in, each a process of its own on a free loopback port,
// with backups written the way the source console writes them.

#include "vx8importer/run/vx8importer.h"

#include <fcntl.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <span>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "aes_zip_writer.h"
#include "backup_writer.h"
#include "common/mongodb/client.h"
#include "common/mongodb/handles.h"
#include "console_server.h"
#include "crafted_archives.h"
#include "mongod_server.h"
#include "products_log_capture.h"
#include "redis_server.h"
#include "scoped_env.h"

namespace vx8importer {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsSupersetOf;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::StartsWith;

constexpr char kPassword[] = "backup pass phrase 7f3a";
constexpr char kRootAccount[] = "acc-root-0001";
// Reaches the run inside the settings records and is later searched for in the log, so it must not
// be a text that could turn up there for another reason.
constexpr char kMailPassword[] = "mail-password-5d2e";
constexpr char kS3Secret[] = "s3-secret-9b41";

void WriteText(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before a backup is made from it.
  std::ofstream(path, std::ios::binary) << content;
}

// Two JSON records, one per line: the first holds the registration code, the second the server and
// mail settings. Tests cut the text at its first line break and replace exact pieces of it, so a
// change in spacing or key order here must be made there too.
std::string SettingsJson() {
  return R"({"@class":"Settings","id":"s1","accountId":"a1","regCode":"REG-NEW-42"})"
         "\n"
         R"({"@class":"ServerSettings","id":"s2","https":{"enabled":false},"serverUrl":"http://console.example",)"
         R"("smtp":{"enabled":true,"protocol":"smtpServer","smtpServer":{"senderEmail":"it@example.com",)"
         R"("senderName":"IT","username":"it","password":")" +
         std::string(kMailPassword) +
         R"(","server":"mail.example.com","port":587,"connectionType":"START_TLS","authMode":"LOGIN"}}})"
         "\n";
}

// A backup source folder: metadata, settings, one inventory record of a
// product without importer, and its vpack folder.
void MakeBackupSource(const fs::path& source, const std::string& db_version = "1") {
  // Only dbVersion varies: a whole run accepts "1", and the case with "2" expects the run to
  // refuse the backup as incompatible.
  WriteText(source / "metadata.yml", "configuration:\n  users: 3\n  myTevrinConfigs: 5\n  productConfigs: 5\n"
                                     "dbVersion: " + db_version + "\nsha256: abc\n");
  WriteText(source / "jzt/data/settings.json", SettingsJson());
  // The API key is there to be looked for in the log of a whole run.
  WriteText(source / "jzt/data/instance.json",
            R"({"productType":"LEGACYPRODUCT","name":"old-1","apiKey":"instance-api-key-3c"})" "\n");
  WriteText(source / "jzt/data/group.json", R"({"productType":"LEGACYPRODUCT","name":"group-1"})" "\n");
  WriteText(source / "jzt/vpack/legacyproduct/1.0/package.bin", "vpack bytes");
}

// A ZIP with the given entries, every one encrypted with `password`.
void WriteZip(const fs::path& path, const std::string& password,
              const std::vector<std::pair<std::string, std::string>>& entries) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // A failed ASSERT_ leaves only this helper. The test is marked as failed, but its caller carries
  // on.
  ASSERT_GE(fd, 0);
  auto zip = backupwriter::AesZipWriter::ToFile(fd, password);
  ASSERT_TRUE(zip) << zip.error().message();
  for (const auto& [name, content] : entries) {
    ASSERT_TRUE((*zip)->BeginEntry(name, std::time(nullptr), backupwriter::Compression::kDeflate));
    ASSERT_TRUE((*zip)->Write(std::span(content.data(), content.size())));
  }
  // A ZIP's directory stands at its end, so the archive is complete only after this call, and the
  // descriptor must stay open until then.
  ASSERT_TRUE((*zip)->Close());
  ::close(fd);
}

// Used to put a finished inner archive, byte for byte, into an outer one as its jzt.zip entry. A
// file that cannot be opened reads as an empty string.
std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Servers shared by every test of the suite; each test starts its own console.
class ImportRunTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto mongod = testsupport::MongodServer::Start();
    ASSERT_TRUE(mongod) << mongod.error().message();
    // Ownership passes to the static pointer, which TearDownTestSuite() deletes. If the start
    // fails, the pointer stays null and SetUp() stops each test.
    mongod_ = mongod->release();
    auto redis = testsupport::RedisServer::Start();
    ASSERT_TRUE(redis) << redis.error().message();
    redis_ = redis->release();
    ::setenv(mongodb::kTlsCaFileVariable, mongod_->ca_file().c_str(), 1);
  }
  static void TearDownTestSuite() {
    delete mongod_;
    delete redis_;
    ::unsetenv(mongodb::kTlsCaFileVariable);
  }

  void SetUp() override {
    ASSERT_NE(mongod_, nullptr);
    std::string pattern = (fs::temp_directory_path() / "import_run_test_XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters, which is why the pattern is a
    // modifiable string and holds the real path afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    scratch_ = pattern;
    // Backups and their sources go straight into scratch_, while runs_ is kept for the runs alone,
    // so anything LeftInRuns() finds was left by a run.
    runs_ = scratch_ / "runs";
    fs::create_directories(runs_);
    SeedTarget();
  }
  void TearDown() override { fs::remove_all(scratch_); }

  static mongodb::Client Mongo() {
    auto client = mongodb::NewClient(mongod_->host_port(), mongod_->user(), mongod_->password(), "admin", "majority");
    EXPECT_TRUE(client) << client.error().message();
    return std::move(*client);
  }

  static void Insert(const mongodb::Client& mongo, const char* database, const char* collection,
                     const nlohmann::json& document) {
    mongodb::CollectionHandle coll = mongo.Collection(database, collection);
    // The document crosses from one library to the other as JSON text, so keys and values must be
    // ones that libbson's JSON reader accepts.
    const std::string text = document.dump();
    bson_error_t error;
    mongodb::BsonHandle bson(bson_new_from_json(reinterpret_cast<const uint8_t*>(text.data()),
                                                static_cast<ssize_t>(text.size()), &error));
    ASSERT_TRUE(bson) << error.message;
    ASSERT_TRUE(mongoc_collection_insert_one(coll.get(), bson.get(), nullptr, nullptr, &error)) << error.message;
  }

  // Reads matching documents back as JSON so that they can be compared as values. An empty object
  // as filter matches the whole collection.
  static std::vector<nlohmann::json> Find(const char* database, const char* collection, const nlohmann::json& filter) {
    mongodb::Client mongo = Mongo();
    mongodb::CollectionHandle coll = mongo.Collection(database, collection);
    const std::string text = filter.dump();
    bson_error_t error;
    mongodb::BsonHandle query(bson_new_from_json(reinterpret_cast<const uint8_t*>(text.data()),
                                                 static_cast<ssize_t>(text.size()), &error));
    mongodb::CursorHandle cursor(mongoc_collection_find_with_opts(coll.get(), query.get(), nullptr, nullptr));
    std::vector<nlohmann::json> found;
    // Belongs to the cursor and is valid only until the next step, so each document is turned into
    // JSON before the loop goes on.
    const bson_t* document;
    while (mongoc_cursor_next(cursor.get(), &document)) {
      // The relaxed form keeps ordinary numbers as plain JSON numbers, without type wrappers that
      // would get in the way of comparisons.
      char* json = bson_as_relaxed_extended_json(document, nullptr);
      found.push_back(nlohmann::json::parse(json));
      // The text was allocated by libbson and must be released with its own function; the parsed
      // value no longer needs it.
      bson_free(json);
    }
    return found;
  }

  // The target's state before a run: the root account, its on-premises
  // configuration and its registration-code document.
  static void SeedTarget() {
    mongodb::Client mongo = Mongo();
    // tbl_config_general is emptied and gets no document below, so whatever a test finds there was
    // written by its run.
    for (const char* collection : {"tbl_account", "onp_config", "mobile_regcodes", "tbl_config_general"}) {
      mongodb::CollectionHandle coll = mongo.Collection("qel", collection);
      // An empty filter matches every document, so the collection is cleared whatever earlier
      // tests left in it.
      mongodb::BsonHandle everything(bson_new());
      bson_error_t error;
      ASSERT_TRUE(mongoc_collection_delete_many(coll.get(), everything.get(), nullptr, nullptr, &error))
          << error.message;
    }
    // Only this account has an _id equal to its account_default. The second one shares the default
    // but not the _id, so the two differ in just that field.
    Insert(mongo, "qel", "tbl_account", {{"_id", kRootAccount}, {"account_default", kRootAccount}});
    Insert(mongo, "qel", "tbl_account", {{"_id", "acc-other"}, {"account_default", kRootAccount}});
    // The mail values differ from those of the backup, port 25 here against 587 there, so a write
    // by the run would show. No _id is given, so each seeding makes a new one.
    Insert(mongo, "qel", "onp_config",
           {{"account_id", kRootAccount},
            {"email_config",
             {{"enabled", false}, {"senderEmail", ""}, {"senderName", ""}, {"username", ""}, {"password", ""},
              {"server", ""}, {"port", 25}, {"connectionType", "NONE"}, {"authMode", "PLAIN"}}},
            {"ssl_configuration", {{"option", "current_ip"}, {"server_ip_url", "http://10.0.0.1"}}},
            {"device_api",
             {{"server_url", "http://10.0.0.1:8081/api"}, {"instance_url", "http://10.0.0.1:8082"}, {"ssl", 0}}}});
    // Differs from the backup's REG-NEW-42, so the code found after a run tells whether the
    // registration code was written.
    Insert(mongo, "qel", "mobile_regcodes", {{"account_id", kRootAccount}, {"mobile_regcode", "REG-OLD-1"}});
  }

  // Joins the shared servers with the console of one case. The suffix is added to the base URL
  // only; the S3 endpoint and the setup URL keep their plain form.
  std::shared_ptr<const options::Options> OptionsFor(const testsupport::ConsoleServer& console,
                                                     const fs::path& input, const std::string& password,
                                                     const std::string& base_url_suffix = "") const {
    auto opts = std::make_shared<options::Options>();
    opts->MongoOptions = {.Host = mongod_->host_port(), .AuthDatabase = "admin", .User = mongod_->user(),
                          .Password = mongod_->password(), .ReadPreference = "majority"};
    opts->RedisOptions.Address = redis_->address();
    opts->AWSS3Options = {.Region = "us-east-1", .ClientID = "vx8-importer", .ClientSecret = kS3Secret,
                          .BaseEndpoint = console.console_url() + "/vantor/files"};
    opts->EncryptionOptions.Password = password;
    opts->InputFile = input.string();
    opts->BaseURL = console.console_url() + base_url_suffix;
    opts->VantorSetupURL = console.setup_url();
    return opts;
  }

  struct RunResult {
    Status status;
    std::vector<testing::LogLine> log;
  };

  // NewVX8Importer and Import, with the work folder made under runs_ (and
  // nothing else: servers started later keep their folders elsewhere).
  RunResult Run(std::shared_ptr<const options::Options> opts) {
    // Holds until this function returns, so it covers both the making of the importer and the
    // import, and is undone before the next console starts.
    const testsupport::ScopedEnv tmpdir("TMPDIR", runs_.string());
    RunResult result;
    result.log = testing::CaptureLog([&] {
      // The importer lives inside the lambda, so anything logged while it is destroyed is still
      // captured.
      auto importer = NewVX8Importer(std::move(opts));
      if (!importer) {
        // A failure to make the importer and a failure of the import end up in the same status, so
        // tests need not know which of the two stopped the run.
        result.status = Fail(importer.error());
        return;
      }
      result.status = (*importer)->Import();
    });
    return result;
  }

  // Returns names instead of a count, so a failed check shows which folder stayed behind.
  std::vector<std::string> LeftInRuns() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(runs_)) names.push_back(entry.path().filename().string());
    return names;
  }

  // Writes to the same source folder and the same backup.zip each time, so a second call in one
  // test replaces the backup of the first.
  fs::path WriteStandardBackup(const std::string& db_version = "1") {
    MakeBackupSource(scratch_ / "source", db_version);
    const fs::path backup = scratch_ / "backup.zip";
    auto written = backupwriter::WriteBackup(scratch_ / "source", backup, kPassword);
    EXPECT_TRUE(written) << written.error().message();
    return backup;
  }

  // Owning pointers, static because the suite's set-up and tear-down functions are static and the
  // servers outlive each single test.
  static testsupport::MongodServer* mongod_;
  static testsupport::RedisServer* redis_;
  fs::path scratch_;
  fs::path runs_;
};

testsupport::MongodServer* ImportRunTest::mongod_ = nullptr;
testsupport::RedisServer* ImportRunTest::redis_ = nullptr;

// What a work folder's path looks like in an error text.
const std::string kWorkFolder = "/vx8importer_[0-9]{14}_[A-Za-z0-9]{6}";

TEST_F(ImportRunTest, AConsoleStillInitialisingStopsTheRunBeforeAnythingIsExtracted) {
  auto console = testsupport::ConsoleServer::Start({.init_status = false});
  ASSERT_TRUE(console) << console.error().message();

  RunResult run = Run(OptionsFor(**console, WriteStandardBackup(), kPassword));

  ASSERT_FALSE(run.status);
  EXPECT_EQ(run.status.error().message(), "check op init status: false");
  // The first line of a run that gets past this check is "Unzipping input file", so an empty log
  // shows that the run stopped before that step.
  EXPECT_TRUE(run.log.empty()) << testing::AllText(run.log);
  EXPECT_THAT(LeftInRuns(), ::testing::IsEmpty());
}

TEST_F(ImportRunTest, FailuresAfterExtractionLeaveNoWorkFolderBehind) {
  struct Case {
    std::string name;
    // A function, so that each backup is written just before its own run. The last two cases share
    // backup.zip: built up front, the version "1" backup would replace the version "2" one before
    // either was used.
    std::function<fs::path()> backup;
    std::string version;  // the console's
    std::string expected;  // regular expression over the whole error text
    // Stands last with a default, so only the wrong archive password has to set it.
    bool invalid_password = false;
  };
  const fs::path dir = scratch_;
  const std::vector<Case> cases = {
      {"wrong archive password",
       [&] {
         const fs::path backup = dir / "other-password.zip";
         // Both entries the run looks for are present; only the password of the outer archive is
         // wrong, so the failure comes from extracting it.
         WriteZip(backup, "another password", {{"metadata.yml", "dbVersion: 1\n"}, {"jzt.zip", "x"}});
         return backup;
       },
       "10.1.2508", "vx8importer: invalid password for extracting the input file", true},
      {"no metadata",
       [&] {
         const fs::path backup = dir / "no-metadata.zip";
         // The data archive is no ZIP at all, yet the expected error is about the metadata: the
         // metadata is loaded before jzt.zip is opened.
         WriteZip(backup, kPassword, {{"jzt.zip", "x"}});
         return backup;
       },
       "10.1.2508", "load vx8 metadata from .*" + kWorkFolder + "/metadata.yml: .*"},
      {"no data archive",
       [&] {
         const fs::path backup = dir / "no-data.zip";
         // The metadata is readable here, so the run gets as far as opening jzt.zip and fails on
         // the absent file.
         WriteZip(backup, kPassword, {{"metadata.yml", "dbVersion: 1\n"}});
         return backup;
       },
       "10.1.2508",
       "unzip data file .*" + kWorkFolder + "/jzt.zip: open zip reader .*" + kWorkFolder + "/jzt.zip: .*"},
      {"data archive under another password",
       [&] {
         const fs::path inner = dir / "inner.zip";
         WriteZip(inner, "another password", {{"data/settings.json", SettingsJson()}});
         const fs::path backup = dir / "inner-password.zip";
         // The outer archive opens with the right password and only the inner one does not. The
         // error text speaks of an invalid password, but it must not count as ErrInvalidPassword,
         // which is kept for the input file.
         WriteZip(backup, kPassword, {{"metadata.yml", "dbVersion: 1\n"}, {"jzt.zip", ReadWhole(inner)}});
         return backup;
       },
       "10.1.2508", "unzip data file .*" + kWorkFolder + "/jzt.zip: zip: invalid password"},
      {"metadata too large to be parsed",
       [&] {
         const fs::path backup = dir / "huge-metadata.zip";
         // Fails on size while the metadata is loaded, so the unusable data archive beside it is
         // never reached.
         WriteZip(backup, kPassword, {{"metadata.yml", archiver_test::MetadataTooLargeToParse()}, {"jzt.zip", "x"}});
         return backup;
       },
       "10.1.2508", "load vx8 metadata from .*" + kWorkFolder + "/metadata.yml: metadata file too large: [0-9]+ bytes"},
      {"two records over one entry",
       [&] {
         const fs::path backup = dir / "overlapping.zip";
         // A sound archive is written first and then altered in place. The error is expected when
         // the input file is opened, before its entries are extracted.
         WriteZip(backup, kPassword, {{"metadata.yml", "dbVersion: 1\n"}, {"jzt.zip", "x"}});
         archiver_test::PointSecondRecordAtFirstEntry(backup);
         return backup;
       },
       "10.1.2508", "unzip input file: open zip reader .*/overlapping.zip: zip: overlapping entries"},
      {"an instance file given twice in the data archive",
       [&] {
         const fs::path inner = dir / "inner-twice.zip";
         // The second and third names differ as text but mean the same file:
         // "data/../data/instance.json" reduces to "data/instance.json", the name the error gives.
         WriteZip(inner, kPassword,
                  {{"data/settings.json", SettingsJson()},
                   {"data/instance.json", R"({"productType":"LEGACYPRODUCT","name":"old-1"})" "\n"},
                   {"data/../data/instance.json", R"({"productType":"LEGACYPRODUCT","name":"old-2"})" "\n"}});
         const fs::path backup = dir / "instance-twice.zip";
         WriteZip(backup, kPassword, {{"metadata.yml", "dbVersion: 1\n"}, {"jzt.zip", ReadWhole(inner)}});
         return backup;
       },
       "10.1.2508", "unzip data file .*" + kWorkFolder + "/jzt.zip: zip: duplicate entry \"data/instance.json\""},
      {"unsupported backup data version", [&] { return WriteStandardBackup("2"); }, "10.1.2508",
       "validate vx8 metadata: vx8importer: incompatible VX8 version"},
      {"unsupported target release", [&] { return WriteStandardBackup(); }, "10.4.2512",
       "validate VX10 version: vx8importer: incompatible VX10 version"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The console reports one fixed version, so each case needs its own.
    auto console = testsupport::ConsoleServer::Start({.version = c.version});
    ASSERT_TRUE(console) << console.error().message();

    RunResult run = Run(OptionsFor(**console, c.backup(), kPassword));

    ASSERT_FALSE(run.status);
    // MatchesRegex must match the whole text, so a pattern needs ".*" wherever a path or a further
    // cause may stand.
    EXPECT_THAT(run.status.error().message(), MatchesRegex(c.expected));
    EXPECT_EQ(errors::Is(run.status.error(), ErrInvalidPassword), c.invalid_password);
    EXPECT_THAT(LeftInRuns(), ::testing::IsEmpty()) << "the decrypted backup must not stay on disk";
    // The target is not seeded again between cases, because no case may write. A write by an
    // earlier case would show here as well.
    const auto regcodes = Find("qel", "mobile_regcodes", nlohmann::json::object());
    ASSERT_EQ(regcodes.size(), 1u);
    EXPECT_EQ(regcodes[0].value("mobile_regcode", ""), "REG-OLD-1") << "the run wrote to the store";
    // back() needs at least one line, so an empty log has to stop the test here.
    ASSERT_FALSE(run.log.empty());
    // The clean-up line must be the last one, so nothing is logged after the folder has gone, even
    // on a failed run.
    EXPECT_EQ(run.log.back().msg, "Successfully cleaned up unzipped folder") << testing::AllText(run.log);
    EXPECT_THAT(run.log.back().entry.value("folder", ""), MatchesRegex(runs_.string() + kWorkFolder));
  }
}

// The info lines of a whole run that tell its steps, in order.
const std::vector<std::string> kRunSteps = {
    "Unzipping input file",
    "Loading VX8 metadata and data files",
    "Checking VX8 metadata and VX10 version compatibility",
    "VX10 version",
    "Checking settings before the first write",
    "Importing RegCode",
    "Importing Email Server VX8Settings",
    "Importing Product configuration",
    "Start importing instances",
    "Start importing groups",
    "Start importing vpack",
    "Importing Secure connection configuration",
    "Successfully cleaned up unzipped folder",
};

// The target's general mail configuration entry after a run.
nlohmann::json MailEntry(const std::vector<nlohmann::json>& found) {
  // Anything but exactly one document gives a null value, as does a document without objectValue.
  // Null has no keys, so the comparison of keys then fails instead of the test crashing.
  return found.size() == 1 ? found[0].value("objectValue", nlohmann::json()) : nlohmann::json();
}

TEST_F(ImportRunTest, AWholeRunImportsEachStepInOrderAndTheReleaseSelectsTheMailForm) {
  struct Case {
    std::string version;
    std::string base_url_suffix;
    std::vector<std::string> mail_keys;  // of the general mail configuration entry
  };
  // The older release expects a flat entry of six fields, the newer one an entry of four with
  // other names, so a form written for the wrong release cannot pass.
  const std::vector<Case> cases = {
      {"10.0.2507", "", {"host", "port", "username", "password", "connectionType", "from"}},
      // A base URL with trailing "/" still reaches the console's paths.
      {"10.1.2508", "//", {"enabled", "protocol", "smtpServer", "microsoft365"}},
  };
  // Written once for both cases: the same backup must lead to different mail forms through the
  // console's version alone.
  const fs::path backup = WriteStandardBackup();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    // The first case wrote its registration code and mail entry. Without a fresh target the second
    // could pass or fail on what the first left.
    SeedTarget();
    auto console = testsupport::ConsoleServer::Start({.version = c.version});
    ASSERT_TRUE(console) << console.error().message();

    RunResult run = Run(OptionsFor(**console, backup, kPassword, c.base_url_suffix));

    ASSERT_TRUE(run.status) << run.status.error().message() << "\n" << testing::AllText(run.log);
    std::vector<std::string> messages;
    for (const auto& line : run.log) messages.push_back(line.msg);
    // The orchestrator's own lines, in their order, with the products importer's among them.
    std::vector<std::string> steps;
    // Keeps the known step lines and drops the rest. A step logged twice is kept twice, so the
    // comparison with the 13 expected lines catches repeats as well as gaps and a changed order.
    std::ranges::copy_if(messages, std::back_inserter(steps),
                         [](const std::string& message) { return std::ranges::count(kRunSteps, message) > 0; });
    EXPECT_EQ(steps, kRunSteps) << testing::AllText(run.log);
    // The instance, the group and the vpack folder of the backup each belong to a product without
    // importer. Each gives one line, and the run still succeeds.
    EXPECT_THAT(messages, IsSupersetOf({"No instance importer implementation found for product type: LEGACYPRODUCT",
                                        "No group importer implementation found for product type: LEGACYPRODUCT",
                                        "No vpack importer implementation found for product type: LEGACYPRODUCT"}));
    EXPECT_THAT(LeftInRuns(), ::testing::IsEmpty());

    // The settings steps wrote the target, in the form of its release.
    const auto regcodes = Find("qel", "mobile_regcodes", {{"account_id", kRootAccount}});
    // Exactly one document means that the new code took the place of the old one and was not added
    // beside it.
    ASSERT_EQ(regcodes.size(), 1u);
    EXPECT_EQ(regcodes[0]["mobile_regcode"], "REG-NEW-42");
    const nlohmann::json mail_entry = MailEntry(Find("qel", "tbl_config_general", {{"configKey", kRootAccount}}));
    std::vector<std::string> mail_keys;
    for (const auto& [key, value] : mail_entry.items()) mail_keys.push_back(key);
    // The order does not matter, because the JSON object returns its keys sorted and not as they
    // were written.
    EXPECT_THAT(mail_keys, ::testing::UnorderedElementsAreArray(c.mail_keys));

    // Secrets of the run stay out of the log.
    const std::string all = testing::AllText(run.log);
    // These reach the run by different ways: as the archive password, in the settings, as an
    // option for S3 and in an inventory record.
    for (const char* secret : {kPassword, kMailPassword, kS3Secret, "instance-api-key-3c"}) {
      EXPECT_THAT(all, Not(HasSubstr(secret)));
    }
    EXPECT_THAT(all, Not(HasSubstr(mongod_->password())));
  }
}

// A copy of `text` with `from` replaced by `to` once; the copy is `text` when
// `from` is not there, which the caller's test then shows.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  // Only the first match is replaced. The check for npos is needed because replace() throws on a
  // position beyond the end.
  if (const std::size_t at = text.find(from); at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Every settings record the run writes is read and checked before the first
// write: a settings or certificate file the later steps cannot use fails the
// run with the target as it was.
TEST_F(ImportRunTest, SettingsTheLaterStepsCannotUseFailTheRunBeforeTheFirstWrite) {
  // find() gives the place of the first line break, and one more takes the break in as well. What
  // remains is the registration-code record without the server settings.
  const std::string regcode_line = SettingsJson().substr(0, SettingsJson().find('\n') + 1);
  const struct {
    std::string name;
    std::string settings;
    // Compared as a prefix, because some errors go on with a path that differs from run to run.
    std::string expected;  // the start of the error
  } cases[] = {
      {"a raw control byte in the mail block", Replaced(SettingsJson(), R"("senderName":")", "\"senderName\":\"\x01"),
       "import SMTP settings: load vx8 settings: "},
      {"no server settings", regcode_line, "import SMTP settings: vx8importer: settings file not found at "},
      {"a blank server address", Replaced(SettingsJson(), R"("serverUrl":"http://console.example")", R"("serverUrl":" ")"),
       "import secure config: vx8importer: serverUrl cannot be empty"},
      {"no certificate file for HTTPS",
       Replaced(SettingsJson(), R"("https":{"enabled":false})", R"("https":{"enabled":true,"certId":"c1"})"),
       "import secure config: vx8importer: certificates file not found at "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Shows that Replaced() found its text. Otherwise the case would run on sound settings and
    // test nothing.
    ASSERT_NE(c.settings, SettingsJson());
    SeedTarget();
    // Must be read after seeding, because the document gets a new _id each time and the later
    // comparison covers the whole document.
    const nlohmann::json mail_before = Find("qel", "onp_config", {{"account_id", kRootAccount}});
    MakeBackupSource(scratch_ / "source");
    // Must follow MakeBackupSource(), which writes the sound settings to the same path on each
    // round.
    WriteText(scratch_ / "source/jzt/data/settings.json", c.settings);
    const fs::path backup = scratch_ / "backup.zip";
    ASSERT_TRUE(backupwriter::WriteBackup(scratch_ / "source", backup, kPassword));
    auto console = testsupport::ConsoleServer::Start({.version = "10.1.2508"});
    ASSERT_TRUE(console) << console.error().message();

    RunResult run = Run(OptionsFor(**console, backup, kPassword));

    ASSERT_FALSE(run.status);
    EXPECT_THAT(run.status.error().message(), StartsWith(c.expected));
    // Importing the registration code is the first of the steps that write, so its line must be
    // absent even for a fault that only the secure connection step would meet.
    EXPECT_THAT(testing::LevelsAndMessages(run.log), Not(Contains("info Importing RegCode")));
    const auto regcodes = Find("qel", "mobile_regcodes", {{"account_id", kRootAccount}});
    ASSERT_EQ(regcodes.size(), 1u);
    EXPECT_EQ(regcodes[0]["mobile_regcode"], "REG-OLD-1");
    EXPECT_EQ(nlohmann::json(Find("qel", "onp_config", {{"account_id", kRootAccount}})), mail_before);
    // Seeding leaves this collection without documents, so a single one would prove that the mail
    // step ran.
    EXPECT_TRUE(Find("qel", "tbl_config_general", {{"configKey", kRootAccount}}).empty());
    // The store is not the only target: the console must not have received a setup request either.
    EXPECT_TRUE((*console)->SetupRequests()->empty());
    EXPECT_THAT(LeftInRuns(), ::testing::IsEmpty());
  }
}

}  // namespace
}  // namespace vx8importer
