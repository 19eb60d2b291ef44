// The built vx8importer against the local platform on the installation's
// fixed ports (devplatform/stack), seeded like a fresh installation and fed
// with archives of the sample backup in samples/. Every case checks the exit
// status, the log lines and what the target holds afterwards, that the run
// left no work folder behind and that no secret reached any output (the
// fixture checks every program's output).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "import_run_fixture.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::ContainsRegex;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::IsSupersetOf;

// What devplatform/seed/seed.js puts into a fresh installation.
constexpr const char* kRootAccount = "64b7f0c2a1d3e4f5a6b7c800";
constexpr const char* kOtherAccount = "64b7f0c2a1d3e4f5a6b7c801";
constexpr const char* kFreshRootRegcode = "FRESH-ROOT-0000";
constexpr const char* kFreshOtherRegcode = "FRESH-OTHER-0001";
constexpr const char* kFreshServerIpUrl = "https://192.168.56.10";
const std::vector<std::string> kFreshCachedCodes = {"em_reg_code:FRESH-OTHER-0001", "em_reg_code:FRESH-ROOT-0000",
                                                    "em_reg_code_last_sync"};
constexpr const char* kUnrelatedCacheKey = "console:session:demo";

class ImportRunTest : public ImportRunFixture {
 protected:
  // What every successful run leaves: the registration code and the cache,
  // the inventory of the sample's services and groups, the uploaded vpacks.
  void ExpectSampleImported(const Outcome& run, const std::string& target_version) {
    ASSERT_EQ(run.status, 0) << run.shown;
    const auto lines = ParseLogLines(run.out);
    const LogLine* version = FindLogLine(lines, "VX10 version");
    ASSERT_NE(version, nullptr) << run.shown;
    EXPECT_EQ(version->line["version"], target_version);
    EXPECT_NE(FindLogLine(lines, "VX8 importer completed successfully"), nullptr) << run.shown;
    for (const LogLine& line : lines) EXPECT_NE(line.level, "error") << Masked(line.line.dump());
    ExpectNoWorkFolderLeft();

    // Registration code: the root account's only; every cached code flushed.
    EXPECT_EQ(Document("qel", "mobile_regcodes", {{"account_id", kRootAccount}})["mobile_regcode"],
              sample().settings["regCode"]);
    EXPECT_EQ(Document("qel", "mobile_regcodes", {{"account_id", kOtherAccount}})["mobile_regcode"],
              kFreshOtherRegcode);
    EXPECT_THAT(CacheKeys(), ElementsAre(kUnrelatedCacheKey));

    // Inventory: every service and group of the sample, stamped with the
    // root account; licences and policies where the sample has them.
    const json root = {{"accountId", kRootAccount}};
    for (const char* database : {"vantor_zncore", "vantor_znicap"}) {
      SCOPED_TRACE(database);
      EXPECT_EQ(Count(database, "instance", root), 2);
      EXPECT_EQ(Count(database, "license", root), 1);
      EXPECT_EQ(Count(database, "group", root), 2);
    }
    EXPECT_EQ(Count("vantor_zncore", "policy"), 1);  // the plain group's
    EXPECT_EQ(Count("vantor_znicap", "policy"), 2);  // the plain group's and icap-gateway-01's own
    EXPECT_EQ(Count("vantor_console", "service", {{"account_id", kRootAccount}}), 4);
    EXPECT_EQ(Count("vantor_console", "groups", {{"account_id", kRootAccount}}), 4);

    const json core = Document("vantor_zncore", "instance", {{"deploymentId", "dep-core-0001"}});
    const json licence = Document("vantor_zncore", "license", {{"deploymentId", "dep-core-0001"}});
    EXPECT_EQ(core["licenseId"], licence["_id"]) << "the licence is linked to its instance";
    const json icap = Document("vantor_znicap", "instance", {{"deploymentId", "dep-icap-0001"}});
    EXPECT_EQ(icap["policyId"], icap["_id"]) << "an ICAP instance points at a policy of its own";
    const json service = Document("vantor_console", "service", {{"serviceID", "65a0b1c2d3e4f5a6b7c8d901"}});
    EXPECT_EQ(service["productType"], "ZNCORE");
    EXPECT_EQ(service["deploymentID"], "dep-core-0001");

    // The report reads the stores back, vpack objects included, and shows
    // the imported values without a secret (RunOrFail checks that).
    const Outcome report = Report();
    ASSERT_EQ(report.status, 0) << report.shown;
    EXPECT_THAT(report.out, HasSubstr(sample().settings["regCode"].get<std::string>()));
    for (const char* object :
         {"zncore/vpack/resources/5.2.0/engines/av-1.def", "zncore/vpack/resources/5.2.0/manifest.json",
          "znicap/vpack/resources/1.4.0/rules/default.rules"}) {
      EXPECT_THAT(report.out, HasSubstr(object));
    }
    EXPECT_THAT(report.out, ContainsRegex("zncore +2 objects"));
    EXPECT_THAT(report.out, ContainsRegex("znvantor-vpack +1 object\n"));
  }

  // The custom domain, the certificate upload and the HTTPS switch.
  void ExpectHttpsCarriedOver() {
    const std::string server_url = sample().server["serverUrl"];
    const auto requests = SetupRequests();
    ASSERT_EQ(requests.size(), 2u) << "the certificate upload, then the switch";
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/setup/uploadcert");
    const json upload = json::parse(requests[0].body, nullptr, false);
    EXPECT_EQ(Redacted(upload),
              Redacted({{"crt", sample().certificate["cert"]}, {"key", sample().certificate["privateKey"]}}));
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].path, "/setup/https_switch");

    const json config = Document("qel", "onp_config", {{"account_id", kRootAccount}});
    const json& ssl = config["ssl_configuration"];
    EXPECT_EQ(ssl["option"], "custom_domain");
    EXPECT_EQ(ssl["server_ip_url"], kFreshServerIpUrl) << "left as it was";
    const json& domain = ssl["custom_domain"];
    EXPECT_EQ(domain["url"], server_url);
    EXPECT_EQ(domain["domain"], "vx8-sample.invalid");
    EXPECT_EQ(domain["certification"], sample().certificate["cert"]);
    EXPECT_EQ(Redacted(domain["private_Key"]), Redacted(sample().certificate["privateKey"]));
    EXPECT_EQ(domain["expired_date"], Int64(sample().certificate["validTo"].get<std::int64_t>()));
    EXPECT_EQ(domain["issued_date"], Int64(sample().certificate["validFrom"].get<std::int64_t>()));
    EXPECT_EQ(domain["cert_info"], sample().certificate["info"]);
    // The stored server URL names port 8443, the instance URL none.
    EXPECT_EQ(config["device_api"],
              json({{"server_url", server_url + ":8443"}, {"instance_url", server_url + ":443"}, {"ssl", Int32(1)}}));
  }
};

TEST_F(ImportRunTest, HttpsBackupIntoNewerTargetWritesTheNewerMailForm) {
  ASSERT_NO_FATAL_FAILURE(Seed("10.1.2508"));  // the stack's console runs 10.1.2508
  const Outcome run = Import(WriteArchive(), password());
  ASSERT_NO_FATAL_FAILURE(ExpectSampleImported(run, "10.1.2508"));
  ASSERT_NO_FATAL_FAILURE(ExpectHttpsCarriedOver());

  const json& smtp = sample().server["smtp"];
  const json& m365 = smtp["microsoft365"];
  const json mail = Document("qel", "onp_config", {{"account_id", kRootAccount}})["email_config"];
  EXPECT_EQ(mail["enabled"], true);
  EXPECT_EQ(mail["protocol"], "smtpServer");
  EXPECT_EQ(Redacted(mail["smtpServer"]), Redacted({{"senderEmail", smtp["smtpServer"]["senderEmail"]},
                                                    {"senderName", smtp["smtpServer"]["senderName"]},
                                                    {"username", smtp["smtpServer"]["username"]},
                                                    {"password", smtp["smtpServer"]["password"]},
                                                    {"server", smtp["smtpServer"]["server"]},
                                                    {"port", Int32(smtp["smtpServer"]["port"].get<std::int32_t>())},
                                                    {"authMode", smtp["smtpServer"]["authMode"]},
                                                    {"connectionType", smtp["smtpServer"]["connectionType"]}}));
  EXPECT_EQ(Redacted(mail["microsoft365"]), Redacted({{"tenantId", m365["directoryId"]},
                                                      {"clientId", m365["applicationId"]},
                                                      {"clientSecret", m365["mode"]["clientSecret"]},
                                                      {"senderEmail", m365["userId"]},
                                                      {"authenticationMode", "CLIENT_SECRET"}}));
  const json general = Document("qel", "tbl_config_general", {{"configKey", kRootAccount}})["objectValue"];
  EXPECT_EQ(general["protocol"], "smtpServer");
  EXPECT_EQ(general["smtpServer"]["server"], smtp["smtpServer"]["server"]);
  EXPECT_EQ(Redacted(general["microsoft365"]["clientSecret"]), Redacted(m365["mode"]["clientSecret"]));

  // The other account keeps its fresh settings.
  const json other = Document("qel", "onp_config", {{"account_id", kOtherAccount}});
  EXPECT_EQ(other["email_config"]["smtpServer"]["server"], "");
  EXPECT_EQ(other["ssl_configuration"]["option"], "current_ip");
}

TEST_F(ImportRunTest, HttpsBackupIntoOlderTargetWritesTheOlderMailForm) {
  ASSERT_NO_FATAL_FAILURE(UseConsoleWithObjectStore({.version = "10.0.2507"}));
  ASSERT_NO_FATAL_FAILURE(Seed("10.0.2507"));
  const Outcome run = Import(WriteArchive(), password());
  ASSERT_NO_FATAL_FAILURE(ExpectSampleImported(run, "10.0.2507"));
  ASSERT_NO_FATAL_FAILURE(ExpectHttpsCarriedOver());

  const json& server = sample().server["smtp"]["smtpServer"];
  const json mail = Document("qel", "onp_config", {{"account_id", kRootAccount}})["email_config"];
  EXPECT_EQ(Redacted(mail), Redacted({{"enabled", true},
                                      {"senderEmail", server["senderEmail"]},
                                      {"senderName", server["senderName"]},
                                      {"username", server["username"]},
                                      {"password", server["password"]},
                                      {"server", server["server"]},
                                      {"port", Int32(server["port"].get<std::int32_t>())},
                                      {"connectionType", server["connectionType"]},
                                      {"authMode", server["authMode"]}}))
      << "the flat form, without Microsoft 365";
  const json general = Document("qel", "tbl_config_general", {{"configKey", kRootAccount}})["objectValue"];
  EXPECT_EQ(Redacted(general), Redacted({{"host", server["server"]},
                                         {"port", Int32(server["port"].get<std::int32_t>())},
                                         {"username", server["username"]},
                                         {"password", server["password"]},
                                         {"connectionType", server["connectionType"]},
                                         {"from", server["senderEmail"]}}));
}

TEST_F(ImportRunTest, PlainHttpBackupKeepsTheCertificateAndCallsNoSetup) {
  ASSERT_NO_FATAL_FAILURE(Seed("10.1.2508"));
  const Outcome run = Import(WriteArchive("plain-http"), password());
  ASSERT_NO_FATAL_FAILURE(ExpectSampleImported(run, "10.1.2508"));

  EXPECT_THAT(SetupRequests(), IsEmpty());
  const json config = Document("qel", "onp_config", {{"account_id", kRootAccount}});
  const json& ssl = config["ssl_configuration"];
  EXPECT_EQ(ssl["option"], "current_ip");
  EXPECT_EQ(ssl["server_ip_url"], "http://10.20.30.40");
  EXPECT_EQ(ssl["custom_domain"]["certification"], "") << "left as it was";
  EXPECT_EQ(
      config["device_api"],
      json({{"server_url", "http://10.20.30.40:8443"}, {"instance_url", "http://10.20.30.40:80"}, {"ssl", Int32(0)}}));
}

// Runs that end before anything is written to the target.
struct FailureCase {
  std::string name;
  std::optional<testsupport::ConsoleServerOptions> console;  // none: the stack's
  ArchiveLayout layout = ArchiveLayout::kComplete;
  std::string metadata;  // replaces the sample's metadata.yml when set
  bool wrong_password = false;
  std::string error;           // the whole "error" field of "Failed to start importer", as a regular expression
  bool extracts = true;        // whether the run gets as far as "Unzipping input file"
  std::string logged_version;  // the "VX10 version" line, when the run gets that far
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class ImportFailureTest : public ImportRunTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ImportFailureTest, EndsWithStatusOneAndLeavesTheTargetAsItWas) {
  const FailureCase& c = GetParam();
  if (c.console) {
    ASSERT_NO_FATAL_FAILURE(UseConsole(*c.console));
  }
  ASSERT_NO_FATAL_FAILURE(Seed("10.1.2508"));
  const fs::path archive = WriteArchive("", c.layout, c.metadata);
  const Outcome run = Import(archive, c.wrong_password ? password() + "-wrong" : password());

  ASSERT_EQ(run.status, 1) << run.shown;
  const auto lines = ParseLogLines(run.out);
  const LogLine* failed = FindLogLine(lines, "Failed to start importer");
  ASSERT_NE(failed, nullptr) << run.shown;
  EXPECT_EQ(failed->level, "error");
  EXPECT_THAT(failed->line.value("error", ""), ::testing::MatchesRegex(c.error));
  EXPECT_EQ(FindLogLine(lines, "Unzipping input file") != nullptr, c.extracts) << run.shown;
  if (!c.logged_version.empty()) {
    const LogLine* version = FindLogLine(lines, "VX10 version");
    ASSERT_NE(version, nullptr) << run.shown;
    EXPECT_EQ(version->line["version"], c.logged_version);
  }
  EXPECT_EQ(FindLogLine(lines, "Importing RegCode"), nullptr) << "no import step started";
  ExpectNoWorkFolderLeft();

  EXPECT_EQ(Document("qel", "mobile_regcodes", {{"account_id", kRootAccount}})["mobile_regcode"], kFreshRootRegcode);
  EXPECT_THAT(CacheKeys(), IsSupersetOf(kFreshCachedCodes));
  EXPECT_THAT(SetupRequests(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ImportFailureTest,
    ::testing::Values(
        FailureCase{.name = "ConsoleNotInitialised",
                    .console = testsupport::ConsoleServerOptions{.init_status = false},
                    .error = "check op init status: false",
                    .extracts = false},
        FailureCase{.name = "WrongArchivePassword",
                    .wrong_password = true,
                    .error = "vx8importer: invalid password for extracting the input file"},
        FailureCase{.name = "NoMetadataFile",
                    .layout = ArchiveLayout::kWithoutMetadata,
                    .error = "load vx8 metadata from .*/vx8importer_[^/]+/metadata\\.yml: .+"},
        FailureCase{.name = "NoDataArchive",
                    .layout = ArchiveLayout::kWithoutDataArchive,
                    .error = "unzip data file .*/vx8importer_[^/]+/jzt\\.zip: open zip reader .*jzt\\.zip: .+"},
        FailureCase{.name = "UnsupportedBackupDataVersion",
                    .metadata = "configuration:\n  myTevrinConfigs: 3\n  productConfigs: 9\ndbVersion: 2\n",
                    .error = "validate vx8 metadata: vx8importer: incompatible VX8 version"},
        FailureCase{.name = "UnsupportedTargetRelease",
                    .console = testsupport::ConsoleServerOptions{.version = "10.4.2512"},
                    .error = "validate VX10 version: vx8importer: incompatible VX10 version",
                    .logged_version = "10.4.2512"}),
    [](const ::testing::TestParamInfo<FailureCase>& run) { return run.param.name; });

}  // namespace
}  // namespace e2e
