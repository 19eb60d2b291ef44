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
#include "seeded_accounts.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::ContainsRegex;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::IsSupersetOf;
using ::testing::Not;
using ::testing::StartsWith;

// What devplatform/seed/seed.js puts into a fresh installation, beside its
// accounts (seeded_accounts.h).
constexpr const char* kFreshRootRegCode = "FRESH-ROOT-0000";
// Belongs to the account the import must not touch, so successful runs are checked to have left
// it.
constexpr const char* kFreshOtherRegCode = "FRESH-OTHER-0001";
// An import with a custom domain leaves this address alone; the plain HTTP backup replaces it with
// its own.
constexpr const char* kFreshServerIpUrl = "https://192.168.56.10";
// A successful run must flush these keys, and a run that fails to start must leave them. The part
// after the colon is the registration code itself, so the entries have to agree with the two
// constants above.
const std::vector<std::string> kFreshCachedCodes = {"em_reg_code:FRESH-OTHER-0001", "em_reg_code:FRESH-ROOT-0000",
                                                    "em_reg_code_last_sync"};
// Has nothing to do with registration codes. It must survive a successful run, which shows that
// the run does not simply empty the cache.
constexpr const char* kUnrelatedCacheKey = "console:session:demo";

// What an older target logs for print-kiosk, whose QJ4 setting is INI text.
constexpr const char* kPrintKioskRefused =
    "Failed to process JSON, error: failed to create instance policy: failed to create policy configurations for "
    "instance: failed to create policy configurations: failed to unmarshal data for path kiosk/printer.ini: ";

// The releases before 10.0.2508 that the importer supports are the 10.0 ones.
bool IsOlderTarget(const std::string& target_version) { return target_version.starts_with("10.0."); }

// Holds the checks that the successful cases share. The target's generation decides the expected
// exit status, log lines and kiosk collections, so the helpers derive or take an "older" flag and
// pick their numbers by it.
class ImportRunTest : public ImportRunFixture {
 protected:
  // What every successful run leaves: the registration code and the cache,
  // the inventory of the sample's services and groups, the uploaded vpacks.
  void ExpectSampleImported(const Outcome& run, const std::string& target_version) {
    // The one record an older target refuses: a QJ4 setting that is not JSON
    // cannot be decoded into its configuration; the run ends with status 3.
    const bool older = IsOlderTarget(target_version);
    // "10.0.2507" starts with "10.0." and so expects 3, while "10.1.2508" expects 0. A wrong
    // status makes the remaining checks pointless, hence the fatal assertion.
    ASSERT_EQ(run.status, older ? 3 : 0) << run.shown;
    const auto lines = ParseLogLines(run.out);
    const LogLine* version = FindLogLine(lines, "VX10 version");
    ASSERT_NE(version, nullptr) << run.shown;
    EXPECT_EQ(version->line["version"], target_version);
    EXPECT_NE(FindLogLine(lines, older ? "VX8 importer completed with failures" : "VX8 importer completed successfully"),
              nullptr)
        << run.shown;
    // Messages are masked as they are collected, because a failing matcher prints the whole list.
    std::vector<std::string> failed_records;
    for (const LogLine& line : lines) {
      if (line.level == "error") failed_records.push_back(Masked(line.msg));
    }
    if (older) {
      // Exactly one error is allowed. Only its beginning is compared, since the decoder's own
      // explanation follows the prefix.
      EXPECT_THAT(failed_records, ElementsAre(StartsWith(kPrintKioskRefused))) << run.shown;
    } else {
      EXPECT_THAT(failed_records, IsEmpty()) << run.shown;
    }
    ExpectNoWorkFolderLeft();

    // Registration code: the root account's only; every cached code flushed.
    EXPECT_EQ(Document("qel", "mobile_regcodes", {{"account_id", kRootAccount}})["mobile_regcode"],
              sample().settings["regCode"]);
    // The other account keeps the code it was seeded with.
    EXPECT_EQ(Document("qel", "mobile_regcodes", {{"account_id", kOtherAccount}})["mobile_regcode"],
              kFreshOtherRegCode);
    // An exact match: the seeded code entries are gone and the run has cached nothing new.
    EXPECT_THAT(CacheKeys(), ElementsAre(kUnrelatedCacheKey));

    // Inventory: every service and group of the sample, stamped with the
    // root account; licences and policies where the sample has them.
    const json root = {{"accountId", kRootAccount}};
    // Both products get the same numbers, so one loop serves; the trace names the database in a
    // failure.
    for (const char* database : {"vantor_zncore", "vantor_znicap"}) {
      SCOPED_TRACE(database);
      EXPECT_EQ(Count(database, "instance", root), 2);
      EXPECT_EQ(Count(database, "license", root), 1);
      EXPECT_EQ(Count(database, "group", root), 2);
    }
    EXPECT_EQ(Count("vantor_zncore", "policy"), 1);  // the plain group's
    EXPECT_EQ(Count("vantor_znicap", "policy"), 2);  // the plain group's and icap-gateway-01's own
    // Two instances from each of the two databases above, since the console keeps a service record
    // per instance.
    EXPECT_EQ(Count("vantor_console", "service", {{"account_id", kRootAccount}}), 4);
    EXPECT_EQ(Count("vantor_console", "groups", {{"account_id", kRootAccount}}), 8) << "four services' groups, four kiosk groups";
    // Uses only non-fatal expectations, so it needs no check for a fatal failure after the call.
    ExpectKiosksImported(older);

    const json core = Document("vantor_zncore", "instance", {{"deploymentId", "dep-core-0001"}});
    const json licence = Document("vantor_zncore", "license", {{"deploymentId", "dep-core-0001"}});
    // The link is followed from the instance to the licence's own _id, which is assigned by the
    // import and cannot be written down here.
    EXPECT_EQ(core["licenseId"], licence["_id"]) << "the licence is linked to its instance";
    const json icap = Document("vantor_znicap", "instance", {{"deploymentId", "dep-icap-0001"}});
    // The policy shares its _id with the instance. It is one of the two policies counted for this
    // database above.
    EXPECT_EQ(icap["policyId"], icap["_id"]) << "an ICAP instance points at a policy of its own";
    // The console's record leads to the product's own database through the deployment ID, so both
    // sides must name the same one.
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
    for (const char* object : {"kiosk/windows/4.8.1/agent/kiosk-agent.msi", "kiosk/windows/4.8.1/manifest.json",
                               "kiosk/linux/2.3.0/kiosk-agent.tar"}) {
      EXPECT_THAT(report.out, HasSubstr(object));
    }
    // The space and plus sign match column padding of any width. The two objects are the two
    // zncore paths looked for above.
    EXPECT_THAT(report.out, ContainsRegex("zncore +2 objects"));
    // The line break pins the end of the row, so further text after the count would fail.
    EXPECT_THAT(report.out, ContainsRegex("znvantor-vpack +4 objects\n"));
    // The kiosk collections of the target's form, with their counts.
    const std::vector<std::string> kiosk_rows =
        older ? std::vector<std::string>{"kiosks +2 QJ4 devices", "qj5s +2 QJ5 devices", "groups +4 kiosk groups",
                                         "policies +7 policies", "policy_configurations +5 policy configurations",
                                         "platform devices +2 KIOSK, 2 QJ5"}
              : std::vector<std::string>{"qj4_devices +3 QJ4 devices", "qj5s +2 QJ5 devices", "qj4_groups +2 QJ4 groups",
                                         "groups +2 QJ5 groups", "qj4_licenses +2 QJ4 licences", "policies +4 policies",
                                         "policy_configurations +3 policy configurations", "qj4_vpacks +3 QJ4 settings",
                                         "platform devices +3 KIOSK, 2 QJ5"};
    // The older heading names 10.0.2507 literally, so a case with another 10.0 release would need
    // this text changed. The current heading takes the version it is given.
    EXPECT_THAT(report.out, HasSubstr(older ? "Kiosks in pmp_device, the older form (target 10.0.2507)"
                                            : "Kiosks in pmp_device, the current form (target " + target_version + ")"));
    for (const std::string& kiosk_row : kiosk_rows) EXPECT_THAT(report.out, ContainsRegex(kiosk_row));
    // Neither form may show a collection of the other. The lower-case "kiosks " does not match the
    // heading "Kiosks in pmp_device", which both forms print.
    EXPECT_THAT(report.out, Not(HasSubstr(older ? "qj4_" : "kiosks ")));
  }

  // The sample's kiosks in the form of the target's generation, each with its
  // platform device, and their groups.
  void ExpectKiosksImported(bool older) {
    // The collections spell the account field in three ways: account_id, accountId and accountID.
    // A filter with the wrong spelling matches nothing and counts 0, so check the spelling when
    // adding a collection.
    const json root = {{"accountId", kRootAccount}};
    // Three QJ4 and two QJ5 devices make five; an older target refuses print-kiosk, which leaves
    // four.
    EXPECT_EQ(Count("vantor_console", "devices", {{"account_id", kRootAccount}}), older ? 4 : 5);
    // QJ5 devices are stored under the same name in both forms, so these checks come before the
    // branch.
    EXPECT_EQ(Count("pmp_device", "qj5s", {{"account_id", kRootAccount}}), 2);
    const json gate = Document("pmp_device", "qj5s", {{"device_id", "dep-qj5-0001"}});
    // Looked up by name, not by the ID in the device, so that the comparison below really tests
    // the link between the two.
    const json gate_policy =
        Document("pmp_device", "policies", {{"policyName", "Instance Policy for Instance ID: dep-qj5-0001"}});
    EXPECT_EQ(gate["instancePolicyID"], gate_policy["policyId"]);
    EXPECT_EQ(gate_policy["kioskOS"], "linux");
    // Counts this policy's own configurations, a part of the account's total checked further down.
    EXPECT_EQ(Count("pmp_device", "policy_configurations", {{"policyId", gate_policy["policyId"]}}), 2);
    EXPECT_EQ(Document("vantor_console", "devices", {{"deviceID", "dep-qj5-0001"}})["productType"], "QJ5");

    // This branch returns at its end; what follows it applies to newer targets only.
    if (older) {
      // Both models' groups in one collection, their policies named after them.
      EXPECT_EQ(Count("pmp_device", "kiosks", {{"account_id", kRootAccount}}), 2) << "print-kiosk was refused";
      // Two QJ4 and two QJ5 groups share this collection, where a newer target keeps them apart.
      EXPECT_EQ(Count("pmp_device", "groups", root), 4);
      EXPECT_EQ(Count("pmp_device", "policies", root), 7) << "five devices' (print-kiosk's stays), two groups'";
      EXPECT_EQ(Count("pmp_device", "policy_configurations", root), 5);
      // Counted without a filter, so a stray document of any account would be noticed.
      for (const char* collection : {"qj4_devices", "qj4_licenses", "qj4_groups", "qj4_vpacks"}) {
        EXPECT_EQ(Count("pmp_device", collection), 0) << collection;
      }
      const json lobby = Document("pmp_device", "kiosks", {{"device_id", "dep-kiosk-0001"}});
      EXPECT_EQ(lobby["device_type"], "kiosk");
      // The older form keeps the licence inside the kiosk document. Comparing the whole object
      // makes any further licence field a failure.
      EXPECT_EQ(lobby["license"]["expiredAt"], Int64(1798761600000)) << "only the expiry of the licence";
      EXPECT_EQ(lobby["coreInfo"], json::object());
      // Compared as a whole too, so the empty hardware object must be there and nothing beside it.
      EXPECT_EQ(lobby["kioskProperties"], json({{"hardware", json::object()}}));
      EXPECT_EQ(lobby["instancePolicyID"],
                Document("pmp_device", "policies",
                         {{"policyName", "Instance Policy for Instance ID: dep-kiosk-0001"}})["policyId"]);
      const json group = Document("pmp_device", "groups", {{"groupId", "64f1a2b3c4d5e6f708192c02"}});
      // With both models in one collection, the product type is what tells a kiosk group from a
      // QJ5 one.
      EXPECT_EQ(group["productType"], "KIOSK");
      // Reading the policy through the group's policyId also proves that the reference leads
      // somewhere, as Document fails when nothing matches.
      const json group_policy = Document("pmp_device", "policies", {{"policyId", group["policyId"]}});
      // The bare name of the group; the newer form puts "Policy of Group " in front of it.
      EXPECT_EQ(group_policy["policyName"], "Lobby kiosks");
      EXPECT_EQ(group_policy["kioskOS"], "windows");
      // There is no separate licence record to point at in the older form, so the platform device
      // must not carry the field at all.
      EXPECT_FALSE(Document("vantor_console", "devices", {{"deviceID", "dep-kiosk-0001"}}).contains("licenseID"));
      return;
    }

    // Here print-kiosk is accepted, because its INI text is stored as it is and not decoded into a
    // configuration.
    EXPECT_EQ(Count("pmp_device", "qj4_devices", {{"accountID", kRootAccount}}), 3);
    EXPECT_EQ(Count("pmp_device", "qj4_licenses", {{"accountID", kRootAccount}}), 2) << "lobby-kiosk and print-kiosk";
    // Together with the next line this gives the same four groups, split by model.
    EXPECT_EQ(Count("pmp_device", "qj4_groups", root), 2);
    EXPECT_EQ(Count("pmp_device", "groups", root), 2);
    // Three fewer than on an older target: QJ4 devices have no instance policy in this form, and
    // their settings are counted in qj4_vpacks instead.
    EXPECT_EQ(Count("pmp_device", "policies", root), 4) << "two QJ5 devices', two groups'";
    EXPECT_EQ(Count("pmp_device", "policy_configurations", root), 3);
    EXPECT_EQ(Count("pmp_device", "qj4_vpacks"), 3);
    EXPECT_EQ(Count("pmp_device", "kiosks"), 0);

    const json lobby = Document("pmp_device", "qj4_devices", {{"deviceID", "dep-kiosk-0001"}});
    const json licence = Document("pmp_device", "qj4_licenses", {{"deviceID", "dep-kiosk-0001"}});
    // One licence ID has to appear in three places: the licence record, the kiosk device and,
    // below, the platform device.
    EXPECT_EQ(lobby["licenseID"], licence["licenseID"]);
    EXPECT_EQ(Document("vantor_console", "devices", {{"deviceID", "dep-kiosk-0001"}})["licenseID"],
              licence["licenseID"]);
    EXPECT_THAT(licence["content"].get<std::string>(), HasSubstr("product_name: Kiosk Station\n"));
    // The kiosk without a licence holds an empty string, which fits the count of two licences for
    // three devices.
    EXPECT_EQ(Document("pmp_device", "qj4_devices", {{"deviceID", "dep-kiosk-0002"}})["licenseID"], "");
    // The INI text of print-kiosk's setting, as the backup holds it.
    EXPECT_EQ(Document("pmp_device", "qj4_vpacks", {{"ownerID", "dep-kiosk-0003"}})["data"],
              "[printer]\nname = Front desk\nduplex = on\n");
    const json group = Document("pmp_device", "qj4_groups", {{"groupId", "64f1a2b3c4d5e6f708192c02"}});
    // The link is followed from the group to its policy, and the name shows that it is the right
    // one.
    EXPECT_EQ(Document("pmp_device", "policies", {{"policyId", group["policyId"]}})["policyName"],
              "Policy of Group Lobby kiosks");
    // The console keeps a record of the group too, under the same ID but with the field spelt
    // groupID.
    EXPECT_EQ(Document("vantor_console", "groups", {{"groupID", "64f1a2b3c4d5e6f708192c02"}})["productType"],
              "KIOSK");
    // A QJ5 group without a policy has an empty ID. Only two of the four groups contribute to the
    // policy count above.
    EXPECT_EQ(Document("pmp_device", "groups", {{"groupId", "64f1a2b3c4d5e6f708192d01"}})["policyId"], "");
  }

  // The second run's log lines are checked in file order, which only a run
  // in sequence keeps across deployments.
  static inline const std::vector<std::string> kInSequence = {"-numOfWorkers", "1"};

  // A second run over the same archive: refusals are no failures, so the
  // run ends as the first did (an older target's print-kiosk fails again);
  // kiosk devices are skipped with a warning (newer targets) or refused as
  // already present (older targets), every kiosk group is refused, and the
  // kiosk collections stay as the first run left them.
  void ExpectSecondRunLeavesKiosksAsTheyWere(const Outcome& run, bool older) {
    // Refusals are logged as errors but do not raise the status, so a newer target still ends with
    // 0.
    ASSERT_EQ(run.status, older ? 3 : 0) << run.shown;
    const auto lines = ParseLogLines(run.out);
    EXPECT_NE(FindLogLine(lines, older ? "VX8 importer completed with failures" : "VX8 importer completed successfully"),
              nullptr)
        << run.shown;
    std::vector<std::string> skipped;
    std::vector<std::string> failed_records;
    for (const LogLine& line : lines) {
      // Matches only the newer wording, which ends in this text and carries the ID in a field of
      // its own. Appending that field tells the devices apart, as in "QJ4 instance with device ID
      // already exists dep-kiosk-0001". Older targets put the ID inside the sentence and log it as
      // an error.
      if (line.level == "warn" && line.msg.ends_with("instance with device ID already exists")) {
        skipped.push_back(line.msg + " " + line.line.value("deviceID", ""));
      }
      if (line.level == "error") failed_records.push_back(Masked(line.msg));
    }
    const std::string failed = "Failed to process JSON, error: ";
    // Builds the complete message, so the refused groups can be compared exactly and not just by
    // their beginning.
    const auto group_refused = [&](const char* id) {
      return failed + "group with ID " + id + " already exists";
    };
    // Listed in the order in which the run meets them; the comparisons below depend on it.
    const std::vector<std::string> groups_refused = {
        group_refused("64f1a2b3c4d5e6f708192c01"), group_refused("64f1a2b3c4d5e6f708192c02"),
        group_refused("64f1a2b3c4d5e6f708192d01"), group_refused("64f1a2b3c4d5e6f708192d02")};
    if (older) {
      EXPECT_THAT(skipped, IsEmpty());
      // Five devices and four groups. The size is a fatal check because the iterators below step
      // five elements into the list.
      ASSERT_THAT(failed_records, ::testing::SizeIs(9)) << run.shown;
      // The device part is matched separately since print-kiosk's message can be compared only by
      // its beginning. The four group messages after it are compared exactly.
      EXPECT_THAT(std::vector<std::string>(failed_records.begin(), failed_records.begin() + 5),
                  ElementsAre(failed + "QJ4 instance with device ID dep-kiosk-0001 already exists",
                              failed + "QJ4 instance with device ID dep-kiosk-0002 already exists",
                              StartsWith(kPrintKioskRefused),
                              failed + "QJ5 instance with device ID dep-qj5-0001 already exists",
                              failed + "QJ5 instance with device ID dep-qj5-0002 already exists"));
      EXPECT_EQ(std::vector<std::string>(failed_records.begin() + 5, failed_records.end()), groups_refused);
    } else {
      EXPECT_THAT(skipped, ElementsAre("QJ4 instance with device ID already exists dep-kiosk-0001",
                                       "QJ4 instance with device ID already exists dep-kiosk-0002",
                                       "QJ4 instance with device ID already exists dep-kiosk-0003",
                                       "QJ5 instance with device ID already exists dep-qj5-0001",
                                       "QJ5 instance with device ID already exists dep-qj5-0002"));
      // The skipped devices are warnings here, so nothing but the groups may appear among the
      // errors.
      EXPECT_EQ(failed_records, groups_refused);
    }
    ExpectNoWorkFolderLeft();
  }

  // The custom domain, the certificate upload and the HTTPS switch.
  void ExpectHttpsCarriedOver() {
    // Used as the backup holds it, without a port; the device_api check at the end adds the ports
    // itself.
    const std::string server_url = sample().server["serverUrl"];
    const auto requests = SetupRequests();
    // Fatal, because the two elements are read by index below.
    ASSERT_EQ(requests.size(), 2u) << "the certificate upload, then the switch";
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/setup/uploadcert");
    const json upload = json::parse(requests[0].body, nullptr, false);
    // Both sides are redacted, so a mismatch does not print the key. A wrong key still fails,
    // since its lines are not among the known secrets and stay as they are.
    EXPECT_EQ(Redacted(upload),
              Redacted({{"crt", sample().certificate["cert"]}, {"key", sample().certificate["privateKey"]}}));
    // The switch must come after the upload, so that the certificate is there when HTTPS is turned
    // on.
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].path, "/setup/https_switch");

    const json config = Document("qel", "onp_config", {{"account_id", kRootAccount}});
    // This and domain below are references into config, which has to stay in scope with them.
    const json& ssl = config["ssl_configuration"];
    EXPECT_EQ(ssl["option"], "custom_domain");
    EXPECT_EQ(ssl["server_ip_url"], kFreshServerIpUrl) << "left as it was";
    const json& domain = ssl["custom_domain"];
    EXPECT_EQ(domain["url"], server_url);
    // The host name alone, next to the whole server URL in the url field.
    EXPECT_EQ(domain["domain"], "vx8-sample.invalid");
    EXPECT_EQ(domain["certification"], sample().certificate["cert"]);
    // The capital K belongs to the field's name in the store and has to stay.
    EXPECT_EQ(Redacted(domain["private_Key"]), Redacted(sample().certificate["privateKey"]));
    // The end of validity is the expiry date and the beginning, on the next line, the issue date;
    // swapping them would go unnoticed without both checks.
    EXPECT_EQ(domain["expired_date"], Int64(sample().certificate["validTo"].get<std::int64_t>()));
    EXPECT_EQ(domain["issued_date"], Int64(sample().certificate["validFrom"].get<std::int64_t>()));
    EXPECT_EQ(domain["cert_info"], sample().certificate["info"]);
    // The stored server URL names port 8443, the instance URL none.
    EXPECT_EQ(config["device_api"],
              json({{"server_url", server_url + ":8443"}, {"instance_url", server_url + ":443"}, {"ssl", Int32(1)}}));
  }
};

TEST_F(ImportRunTest, HttpsBackupIntoNewerTargetWritesTheNewerMailForm) {
  // Helpers with fatal assertions only return from themselves when one fails. The wrapper is what
  // ends the case, so that it does not go on with a target that was never prepared.
  ASSERT_NO_FATAL_FAILURE(Seed("10.1.2508"));  // the stack's console runs 10.1.2508
  const Outcome run = Import(WriteArchive(), password());
  // Comes before the mail checks because it covers the exit status; after a failed run the details
  // below would only add noise.
  ASSERT_NO_FATAL_FAILURE(ExpectSampleImported(run, "10.1.2508"));
  ASSERT_NO_FATAL_FAILURE(ExpectHttpsCarriedOver());

  const json& smtp = sample().server["smtp"];
  const json& m365 = smtp["microsoft365"];
  // Copied by value on purpose: Document returns a temporary, and a reference into it would dangle
  // after this line.
  const json mail = Document("qel", "onp_config", {{"account_id", kRootAccount}})["email_config"];
  EXPECT_EQ(mail["enabled"], true);
  // Names the form in use. The settings of both forms are carried over all the same, as the next
  // two checks show.
  EXPECT_EQ(mail["protocol"], "smtpServer");
  // Compared as a whole object, so a missing or an additional field fails as well as a wrong
  // value.
  EXPECT_EQ(Redacted(mail["smtpServer"]), Redacted({{"senderEmail", smtp["smtpServer"]["senderEmail"]},
                                                    {"senderName", smtp["smtpServer"]["senderName"]},
                                                    {"username", smtp["smtpServer"]["username"]},
                                                    {"password", smtp["smtpServer"]["password"]},
                                                    {"server", smtp["smtpServer"]["server"]},
                                                    {"port", Int32(smtp["smtpServer"]["port"].get<std::int32_t>())},
                                                    {"authMode", smtp["smtpServer"]["authMode"]},
                                                    {"connectionType", smtp["smtpServer"]["connectionType"]}}));
  // The fields change their names on the way: directoryId becomes tenantId, applicationId clientId
  // and userId senderEmail. The secret moves up out of "mode", and the authentication mode is a
  // fixed word.
  EXPECT_EQ(Redacted(mail["microsoft365"]), Redacted({{"tenantId", m365["directoryId"]},
                                                      {"clientId", m365["applicationId"]},
                                                      {"clientSecret", m365["mode"]["clientSecret"]},
                                                      {"senderEmail", m365["userId"]},
                                                      {"authenticationMode", "CLIENT_SECRET"}}));
  // The mail settings are stored a second time here, keyed by the account, and must agree with the
  // copy in onp_config.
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
  // The whole object is compared, so a nested smtpServer or microsoft365 part of the newer form
  // would fail here.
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
  // This copy uses names of its own, host and from, and has neither the sender's name nor the
  // authentication mode.
  EXPECT_EQ(Redacted(general), Redacted({{"host", server["server"]},
                                         {"port", Int32(server["port"].get<std::int32_t>())},
                                         {"username", server["username"]},
                                         {"password", server["password"]},
                                         {"connectionType", server["connectionType"]},
                                         {"from", server["senderEmail"]}}));
}

TEST_F(ImportRunTest, SecondRunIntoNewerTargetSkipsKioskDevicesAndRefusesKioskGroups) {
  ASSERT_NO_FATAL_FAILURE(Seed("10.1.2508"));
  const fs::path archive = WriteArchive();
  // The first run is checked in full, so anything wrong after the second one is the second run's
  // doing.
  ASSERT_NO_FATAL_FAILURE(ExpectSampleImported(Import(archive, password()), "10.1.2508"));

  // Only the second run is limited to one worker, because only its messages are compared in order.
  ASSERT_NO_FATAL_FAILURE(ExpectSecondRunLeavesKiosksAsTheyWere(Import(archive, password(), kInSequence), false));
  // Repeating the first run's checks shows that skipping and refusing changed neither the counts
  // nor the links.
  ExpectKiosksImported(false);
  // The console's own group records must not have doubled either, although the groups were offered
  // again.
  EXPECT_EQ(Count("vantor_console", "groups", {{"account_id", kRootAccount}}), 8);
}

TEST_F(ImportRunTest, SecondRunIntoOlderTargetRefusesKioskDevicesAndKioskGroups) {
  ASSERT_NO_FATAL_FAILURE(UseConsoleWithObjectStore({.version = "10.0.2507"}));
  ASSERT_NO_FATAL_FAILURE(Seed("10.0.2507"));
  const fs::path archive = WriteArchive();
  ASSERT_NO_FATAL_FAILURE(ExpectSampleImported(Import(archive, password()), "10.0.2507"));

  // The older target has no warning for a device it knows. It refuses it like a group, so nothing
  // is expected among the skipped ones.
  ASSERT_NO_FATAL_FAILURE(ExpectSecondRunLeavesKiosksAsTheyWere(Import(archive, password(), kInSequence), true));
  // Still the number from the first run: the four known devices are not added twice, and
  // print-kiosk fails before it gets a platform device.
  EXPECT_EQ(Count("vantor_console", "devices", {{"account_id", kRootAccount}}), 4);
  EXPECT_EQ(Count("pmp_device", "kiosks", {{"account_id", kRootAccount}}), 2);
  EXPECT_EQ(Count("pmp_device", "groups", {{"accountId", kRootAccount}}), 4);
  // print-kiosk is not there yet and fails again after its policy is made;
  // the policy its failure in the first run left was removed first, so it
  // is there once, as after the first run.
  EXPECT_EQ(Count("pmp_device", "policies", {{"accountId", kRootAccount}}), 7);
  EXPECT_EQ(Count("vantor_console", "groups", {{"account_id", kRootAccount}}), 8);
}

TEST_F(ImportRunTest, PlainHttpBackupKeepsTheCertificateAndCallsNoSetup) {
  ASSERT_NO_FATAL_FAILURE(Seed("10.1.2508"));
  // The variant's files are laid over the sample, so the inventory is the same and the shared
  // checks hold unchanged.
  const Outcome run = Import(WriteArchive("plain-http"), password());
  ASSERT_NO_FATAL_FAILURE(ExpectSampleImported(run, "10.1.2508"));

  // An empty list means something here because SetUp clears the records that earlier cases left
  // with the stack's setup service.
  EXPECT_THAT(SetupRequests(), IsEmpty());
  const json config = Document("qel", "onp_config", {{"account_id", kRootAccount}});
  const json& ssl = config["ssl_configuration"];
  EXPECT_EQ(ssl["option"], "current_ip");
  // Comes from the backup and replaces the seeded address, the opposite of the custom domain case.
  EXPECT_EQ(ssl["server_ip_url"], "http://10.20.30.40");
  EXPECT_EQ(ssl["custom_domain"]["certification"], "") << "left as it was";
  // The server URL keeps port 8443 as with HTTPS. The instance URL gets port 80 instead of 443,
  // and ssl is 0 instead of 1.
  EXPECT_EQ(
      config["device_api"],
      json({{"server_url", "http://10.20.30.40:8443"}, {"instance_url", "http://10.20.30.40:80"}, {"ssl", Int32(0)}}));
}

// Runs that end before anything is written to the target.
struct FailureCase {
  // Becomes the last part of the test's name, so it must be unique and made of letters, digits and
  // underscores, as googletest requires. It also ends up in the name of the case's folder.
  std::string name;
  std::optional<testsupport::ConsoleServerOptions> console;  // none: the stack's
  ArchiveLayout layout = ArchiveLayout::kComplete;
  std::string metadata;  // replaces the sample's metadata.yml when set
  // The archive is still packed under the right password; only the one given to the importer is
  // changed.
  bool wrong_password = false;
  std::string error;           // the whole "error" field of "Failed to start importer", as a regular expression
  bool extracts = true;        // whether the run gets as far as "Unzipping input file"
  // Empty means the line is not looked for, not that it must be absent.
  std::string logged_version;  // the "VX10 version" line, when the run gets that far
};

// googletest finds this function by argument type and prints the name in messages; otherwise it
// would print the bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

// Takes the fixture from ImportRunTest and adds only GetParam.
class ImportFailureTest : public ImportRunTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ImportFailureTest, EndsWithStatusOneAndLeavesTheTargetAsItWas) {
  const FailureCase& c = GetParam();
  if (c.console) {
    // A console without an object store is enough, as these runs stop before they would upload
    // anything.
    ASSERT_NO_FATAL_FAILURE(UseConsole(*c.console));
  }
  ASSERT_NO_FATAL_FAILURE(Seed("10.1.2508"));
  const fs::path archive = WriteArchive("", c.layout, c.metadata);
  const Outcome run = Import(archive, c.wrong_password ? password() + "-wrong" : password());

  // Status 1 is a run that never started importing, as opposed to 3, which is a completed run with
  // refused records.
  ASSERT_EQ(run.status, 1) << run.shown;
  const auto lines = ParseLogLines(run.out);
  const LogLine* failed = FindLogLine(lines, "Failed to start importer");
  ASSERT_NE(failed, nullptr) << run.shown;
  EXPECT_EQ(failed->level, "error");
  // The pattern has to match the entire field. A missing field reads as an empty string, which
  // none of the patterns below accepts.
  EXPECT_THAT(failed->line.value("error", ""), ::testing::MatchesRegex(c.error));
  // Checks both directions: the line must be there when extraction is expected and must be missing
  // when it is not.
  EXPECT_EQ(FindLogLine(lines, "Unzipping input file") != nullptr, c.extracts) << run.shown;
  if (!c.logged_version.empty()) {
    const LogLine* version = FindLogLine(lines, "VX10 version");
    ASSERT_NE(version, nullptr) << run.shown;
    EXPECT_EQ(version->line["version"], c.logged_version);
  }
  EXPECT_EQ(FindLogLine(lines, "Importing RegCode"), nullptr) << "no import step started";
  ExpectNoWorkFolderLeft();

  // Still the seeded code, so the first import step has not written anything.
  EXPECT_EQ(Document("qel", "mobile_regcodes", {{"account_id", kRootAccount}})["mobile_regcode"], kFreshRootRegCode);
  // The seeded entries must remain, but others such as the unrelated session key are allowed
  // beside them.
  EXPECT_THAT(CacheKeys(), IsSupersetOf(kFreshCachedCodes));
  EXPECT_THAT(SetupRequests(), IsEmpty());
}

// Fields that a case does not name keep their defaults: the stack's console, a complete archive,
// the right password. The uninitialised console is the one case that ends before extraction. The
// patterns leave the random part of the work folder open, as in "vx8importer_" followed by
// anything but a slash. The last case logs the release before refusing it, which is why it alone
// sets logged_version.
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
