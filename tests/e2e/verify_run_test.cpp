// The proof of migration against the local platform: a verification after a
// real run finds everything in place, for both target generations; each
// change made behind the import's back is named, and only that one; before
// any run the inventory is missing; and no verification writes anything.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

#include "import_run_fixture.h"
#include "seeded_accounts.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;

// The older release refuses one setting of the sample that this one accepts, so the tests compare
// against this constant wherever the expected result depends on the generation.
constexpr const char* kNewerTarget = "10.1.2508";
constexpr const char* kOlderTarget = "10.0.2507";
constexpr int kDifferencesStatus = 3;
// The same number as kDifferencesStatus, so the status alone does not tell an import with failed
// records from a verification with differences. Which one is meant follows from the options of the
// run.
constexpr int kCompletedWithFailures = 3;
// This count and the next belong to the sample backup and have to follow it when files or
// instances are added there.
constexpr std::int64_t kSampleVpackFiles = 6;
constexpr std::int64_t kSampleInstances = 9;
// QJ4 kiosks of the sample with licence terms, by their device identifiers.
constexpr const char* kLobbyKiosk = "dep-kiosk-0001";
// Its licence identifier is lent to the lobby kiosk in one of the changes below, so both kiosks
// need licence terms in the sample.
constexpr const char* kPrintKiosk = "dep-kiosk-0003";
// A QJ5 kiosk whose instance policy has two configurations.
constexpr const char* kGateKiosk = "dep-qj5-0001";

class VerifyRunTest : public ImportRunFixture {
 protected:
  // The "Verify summary" line; without one, a test failure and null.
  static json VerifySummary(const Outcome& run) {
    // ADD_FAILURE records the failure and lets the function go on to return a value, which a fatal
    // assertion cannot do in a function that returns json.
    const std::vector<LogLine> lines = ParseLogLines(run.out);
    const LogLine* line = FindLogLine(lines, "Verify summary");
    if (line == nullptr) {
      ADD_FAILURE() << "no verify summary in:\n" << run.shown;
      return nullptr;
    }
    return line->line;
  }

  // A summary without the "differences" key reads as an empty list.
  static std::vector<std::string> Differences(const json& summary) {
    return summary.value("differences", std::vector<std::string>());
  }

  // The sum of one count of `kind` ("instances", "vpack") over every product.
  static std::int64_t CountOf(const json& summary, const std::string& kind, const std::string& count) {
    // at() throws for a product that lacks the kind or the count, so a renamed key ends the test
    // instead of quietly adding zero.
    std::int64_t total = 0;
    for (const auto& [product, kinds] : summary.at("products").items()) {
      total += kinds.at(kind).at(count).get<std::int64_t>();
    }
    return total;
  }

  // Runs a verification and checks that it wrote nothing anywhere.
  Outcome VerifyWritingNothing(const fs::path& archive) {
    // The state before the verification. The command count also serves as the starting point for
    // MongoWritesSince below, so it has to be taken before the importer starts.
    const std::size_t commands_before = MongoCommands().size();
    const std::vector<std::string> keys_before = CacheKeys();
    const std::size_t setup_requests_before = SetupRequests().size();
    const Outcome report_before = Report();
    EXPECT_EQ(report_before.status, 0) << report_before.shown;

    Outcome verified = Import(archive, password(), {"-verify"});

    // Without this check the empty list of writes below would also pass if no command had been
    // recorded at all.
    EXPECT_GT(MongoCommands().size(), commands_before) << "the verification reads the target";
    EXPECT_THAT(MongoWritesSince(commands_before), IsEmpty());
    EXPECT_EQ(CacheKeys(), keys_before);
    EXPECT_EQ(SetupRequests().size(), setup_requests_before);
    // The two reports are compared as whole texts, so whatever the report prints has to be the
    // same for unchanged stores.
    EXPECT_EQ(Report().out, report_before.out) << "the stores and buckets as the report shows them";
    ExpectNoWorkFolderLeft();
    return verified;
  }
};

TEST_F(VerifyRunTest, BeforeAnyRunTheInventoryIsMissingAndNothingIsWritten) {
  ASSERT_NO_FATAL_FAILURE(Seed(kNewerTarget));
  const Outcome verified = VerifyWritingNothing(WriteArchive());

  ASSERT_EQ(verified.status, kDifferencesStatus) << verified.shown;
  const json summary = VerifySummary(verified);
  EXPECT_EQ(summary["outcome"], "missing or different");
  // No import has run, so each vpack file of the sample counts as missing, and the zeros below
  // show that nothing is taken for verified or different.
  EXPECT_EQ(CountOf(summary, "vpack", "missing"), kSampleVpackFiles);
  EXPECT_EQ(CountOf(summary, "vpack", "verified"), 0);
  EXPECT_EQ(CountOf(summary, "instances", "verified"), 0);
  EXPECT_EQ(CountOf(summary, "instances", "different"), 0);
  // A lower bound, unlike the exact vpack count: the summary may count more instances than the
  // constant names.
  EXPECT_GE(CountOf(summary, "instances", "missing"), kSampleInstances);
  // The fresh installation holds settings documents, with other values, and
  // no general configuration entry for the mail settings.
  EXPECT_EQ(summary["settings"]["regcode"]["different"], 1);
  EXPECT_EQ(summary["settings"]["mailSettings"]["missing"], 1);
  // The first 20 differences in the order of the run's steps, and how many more.
  const std::vector<std::string> shown = Differences(summary);
  // The list stops at 20 while the counts go on. With 30 missing and 1 different, for example,
  // "moreDifferences" would have to be 30 + 1 - 20 = 11.
  ASSERT_EQ(shown.size(), 20u);
  // MatchesRegex has to match the whole line, so this also fixes that the registration code's
  // document is named by its _id and by one differing field.
  EXPECT_THAT(shown.front(), MatchesRegex("mobile_regcodes, _id=[0-9a-f]{24}: mobile_regcode"));
  EXPECT_EQ(summary["moreDifferences"].get<std::int64_t>(),
            summary["missing"].get<std::int64_t>() + summary["different"].get<std::int64_t>() - 20);
  EXPECT_NE(FindLogLine(ParseLogLines(verified.out), "VX8 importer verify found differences"), nullptr)
      << verified.shown;
}

class VerifyAfterRunTest : public VerifyRunTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(VerifyAfterRunTest, FindsEverythingTheRunWroteAndWritesNothing) {
  const std::string version = GetParam();
  // The newer release needs no other console. For the older one the switch comes before the seed
  // and the import, so that both run with it in place.
  if (version != kNewerTarget) {
    ASSERT_NO_FATAL_FAILURE(UseConsoleWithObjectStore({.version = version}));
  }
  ASSERT_NO_FATAL_FAILURE(Seed(version));
  const fs::path archive = WriteArchive();
  const Outcome run = Import(archive, password());
  // An older target refuses print-kiosk's INI settings: the run completes
  // with that one failed record, and the verification counts it apart.
  ASSERT_EQ(run.status, version == kNewerTarget ? 0 : kCompletedWithFailures) << run.shown;

  const Outcome verified = VerifyWritingNothing(archive);

  // Zero also for the older target, although its import ended with 3: a record that the target
  // cannot take is counted as unimportable further down and is not a difference.
  ASSERT_EQ(verified.status, 0) << verified.shown;
  const json summary = VerifySummary(verified);
  EXPECT_EQ(summary["outcome"], "all equal");
  EXPECT_EQ(summary["missing"], 0);
  EXPECT_EQ(summary["different"], 0);
  EXPECT_THAT(Differences(summary), IsEmpty());
  EXPECT_EQ(CountOf(summary, "vpack", "verified"), kSampleVpackFiles);
  // Zero missing and zero different would also hold for a product that was not looked at, so each
  // product has to show verified instances and groups of its own.
  for (const char* product : {"KIOSK", "QJ5", "ZNCORE", "ZNICAP"}) {
    SCOPED_TRACE(product);
    EXPECT_GT(summary["products"][product]["instances"]["verified"].get<std::int64_t>(), 0);
    EXPECT_GT(summary["products"][product]["groups"]["verified"].get<std::int64_t>(), 0);
  }
  EXPECT_EQ(summary["settings"]["mailForm"], version == kNewerTarget ? "newer" : "older");
  for (const char* step : {"regcode", "mailSettings", "secureConnection"}) {
    // The same guard for the settings: a step that was skipped would have no differences either,
    // hence the state and a count above zero.
    SCOPED_TRACE(step);
    EXPECT_EQ(summary["settings"][step]["state"], "checked");
    EXPECT_GT(summary["settings"][step]["verified"].get<std::int64_t>(), 0);
  }
  // The one refused record of the older target belongs to a kiosk, so it has to show under this
  // product.
  EXPECT_EQ(summary["products"]["KIOSK"]["unimportable"], version == kNewerTarget ? 0 : 1);
  EXPECT_NE(FindLogLine(ParseLogLines(verified.out), "VX8 importer verify found everything in place"), nullptr)
      << verified.shown;
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, VerifyAfterRunTest, ::testing::Values(kNewerTarget, kOlderTarget),
                         [](const auto& generation) {
                           // Test names may hold letters, digits and underscores, which rules out
                           // the dotted version. The conversion to std::string makes this compare
                           // texts and not pointers.
                           return std::string(generation.param) == kNewerTarget ? "Newer" : "Older";
                         });

// Declared ahead because the struct's function takes the fixture by reference, while the fixture
// takes the struct as its parameter type.
class VerifyChangeTest;

// One change behind the import's back, and the one difference a
// verification must then name.
struct BehindItsBack {
  // Becomes part of the test's name, so it has to be unique in the table and free of spaces and
  // punctuation.
  const char* name;
  // Runs between the import and the verification. A fatal assertion inside leaves the lambda
  // alone; the test's ASSERT_NO_FATAL_FAILURE around the call is what ends the test.
  std::function<void(VerifyChangeTest&)> change;
  // Matched against the whole line, so literal dots in paths and versions are escaped.
  const char* difference;  // a regular expression
};

// The using declarations make the fixture's helpers public, because the lambdas in the table are
// not members and call them from outside.
class VerifyChangeTest : public VerifyRunTest, public ::testing::WithParamInterface<BehindItsBack> {
 public:
  using ImportRunFixture::DeleteDocument;
  using ImportRunFixture::Document;
  using ImportRunFixture::StackObjectStore;
  using ImportRunFixture::UpdateDocument;

  // The identifier of the gate kiosk's own policy, as its device names it.
  json GatePolicyId() const {
    // Looked up in the store after the import, which is why the expected lines describe the
    // identifier by its 36 characters and do not spell it out. If the field is absent, the failure
    // is recorded and null comes back.
    const json gate = Document("pmp_device", "qj5s", {{"device_id", kGateKiosk}});
    EXPECT_TRUE(gate.contains("instancePolicyID")) << gate.dump();
    return gate.value("instancePolicyID", json());
  }
};

std::string SampleFileSize(const char* path) {
  // Gives content and not a number: as many 'x' as the sample file has bytes, so a file of 1000
  // bytes yields 1000 characters. file_size throws if the sample has no such file.
  return std::string(fs::file_size(fs::path(VX8_SOURCE_DIR) / "samples/backup/jzt/vpack" / path), 'x');
}

const BehindItsBack kChanges[] = {
    {"KioskDeviceDeleted",
     [](VerifyChangeTest& t) { t.DeleteDocument("pmp_device", "qj4_devices", {{"deviceID", kLobbyKiosk}}); },
     "qj4_devices, .*deviceID=dep-kiosk-0001.*: missing"},
    {"CoreInstanceFieldChanged",
     [](VerifyChangeTest& t) {
       // The changed field is not one of those that name the document, so the verification still
       // finds it and reports the field, not a missing document.
       t.UpdateDocument("vantor_zncore", "instance", {{"accountId", kRootAccount}, {"deploymentId", "dep-core-0001"}},
                        {{"$set", {{"name", "renamed-behind-its-back"}}}});
     },
     "instance, accountId=64b7f0c2a1d3e4f5a6b7c800, deploymentId=dep-core-0001: name"},
    {"PolicyConfigurationRemoved",
     [](VerifyChangeTest& t) {
       // The policy has two configurations and the test accepts one difference in total, so one of
       // the two has to stay in place.
       t.DeleteDocument("pmp_device", "policy_configurations", {{"policyId", t.GatePolicyId()}});
     },
     "policy_configurations, policyId=[0-9a-f-]{36}: missing"},
    {"InstancePolicyDeleted",
     [](VerifyChangeTest& t) { t.DeleteDocument("pmp_device", "policies", {{"policyId", t.GatePolicyId()}}); },
     "policies, policyId=[0-9a-f-]{36}: missing"},
    {"InstancePolicyChanged",
     [](VerifyChangeTest& t) {
       t.UpdateDocument("pmp_device", "policies", {{"policyId", t.GatePolicyId()}},
                        {{"$set", {{"kioskOS", "windows"}}}});
     },
     "policies, policyId=[0-9a-f-]{36}: kioskOS"},
    {"PlatformDeviceLicencePointsElsewhere",
     [](VerifyChangeTest& t) {
       // The value comes from another kiosk's device and not from an invented string, so the lobby
       // kiosk ends up with a licence identifier that exists but belongs elsewhere.
       const json other =
           t.Document("vantor_console", "devices", {{"account_id", kRootAccount}, {"deviceID", kPrintKiosk}});
       ASSERT_TRUE(other.contains("licenseID")) << other.dump();
       t.UpdateDocument("vantor_console", "devices", {{"account_id", kRootAccount}, {"deviceID", kLobbyKiosk}},
                        {{"$set", {{"licenseID", other.value("licenseID", "")}}}});
     },
     "devices, account_id=64b7f0c2a1d3e4f5a6b7c800, deviceID=dep-kiosk-0001: licenseID"},
    {"MailServerHost",
     [](VerifyChangeTest& t) {
       // The dotted path sets the one nested field and leaves its neighbours as they were; setting
       // "email_config" as a whole would drop them and give more differences.
       t.UpdateDocument(
           "qel", "onp_config", {{"account_id", kRootAccount}},
           {{"$set", {{"email_config.smtpServer.server", "smtp.elsewhere.invalid"}}}});
     },
     "onp_config, _id=[0-9a-f]{24}: email_config\\.smtpServer\\.server"},
    {"RegistrationCode",
     [](VerifyChangeTest& t) {
       t.UpdateDocument("qel", "mobile_regcodes", {{"account_id", kRootAccount}},
                                                        {{"$set", {{"mobile_regcode", "CHANGED-0000-0000"}}}});
     },
     "mobile_regcodes, _id=[0-9a-f]{24}: mobile_regcode"},
    {"VpackObjectDeleted",
     [](VerifyChangeTest& t) {
       const Status deleted = DeleteObject(t.StackObjectStore(), "znvantor-vpack",
                                           "kiosk/windows/4.8.1/manifest.json");
       EXPECT_TRUE(deleted) << deleted.error().message();
     },
     "znvantor-vpack, kiosk/windows/4\\.8\\.1/manifest\\.json: missing"},
    {"VpackObjectReplacedBySameSize",
     [](VerifyChangeTest& t) {
       // The body has the length of the original, so a comparison of sizes would not notice it;
       // the expected difference is the ETag. The object's key and the sample's path differ: the
       // key has "vpack/resources" in the middle.
       const Status put = PutObject(t.StackObjectStore(), "zncore",
                                    "zncore/vpack/resources/5.2.0/engines/av-1.def",
                                    SampleFileSize("zncore/5.2.0/engines/av-1.def"));
       EXPECT_TRUE(put) << put.error().message();
     },
     "zncore, zncore/vpack/resources/5\\.2\\.0/engines/av-1\\.def: ETag"},
};

TEST_P(VerifyChangeTest, NamesExactlyTheChange) {
  ASSERT_NO_FATAL_FAILURE(Seed(kNewerTarget));
  const fs::path archive = WriteArchive();
  const Outcome run = Import(archive, password());
  ASSERT_EQ(run.status, 0) << run.shown;
  // The import has to end with 0 before this point, otherwise a record that had failed could be
  // mistaken for the change.
  ASSERT_NO_FATAL_FAILURE(GetParam().change(*this));

  const Outcome verified = Import(archive, password(), {"-verify"});

  ASSERT_EQ(verified.status, kDifferencesStatus) << verified.shown;
  const json summary = VerifySummary(verified);
  // A change counts as either missing or different, so the sum is checked. The counts cover
  // differences the list might leave out, and the list below shows that the one found is the
  // expected one.
  EXPECT_EQ(summary["missing"].get<std::int64_t>() + summary["different"].get<std::int64_t>(), 1);
  EXPECT_THAT(Differences(summary), ElementsAre(MatchesRegex(GetParam().difference))) << verified.shown;
}

INSTANTIATE_TEST_SUITE_P(BehindTheImportsBack, VerifyChangeTest, ::testing::ValuesIn(kChanges),
                         [](const auto& change) { return std::string(change.param.name); });

}  // namespace
}  // namespace e2e
