/*
 * Prepares a generated QJ5 kiosk as BSON documents and hands them to the shared kiosk record,
 * which does the sending. `Prepare` creates one policy identifier and threads it through the
 * policy, its configurations and the device, which is what ties these documents together. The
 * settings' JSON is decoded at that point too, so parsing takes no part in the send. The
 * collections belong to the calls object, and the records it returns point into it, so it has to
 * outlive them.
 */
#include "bare_qj5_calls.h"

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bare_bson.h"
#include "bare_kiosk_calls.h"
#include "common/document/bson.h"
#include "common/document/date_time.h"
#include "common/mongodb/handles.h"
#include "generated_values.h"
#include "vx8importer/product/kiosk_common/uuid_v4.h"

namespace bench {
namespace {

// Uses the underscored field names that this model's `Device` writes. The QJ4 documents spell
// theirs differently, so the two filters are not interchangeable.
document::Bson DeviceFilter(const BenchKiosk& kiosk, std::string_view account) {
  document::Bson filter = document::NewBson();
  AppendText(filter.get(), "account_id", account);
  AppendText(filter.get(), "device_id", kiosk.deployment_id);
  return filter;
}

document::Bson Policy(const BenchKiosk& kiosk, std::string_view account, const std::string& policy_id) {
  const std::string name = "Instance Policy for Instance ID: " + kiosk.deployment_id;
  document::Bson doc = document::NewBson();
  bson_t* d = doc.get();
  AppendText(d, "policyId", policy_id);
  AppendText(d, "policyName", name);
  // Repeats the policy name, so both fields carry the deployment identifier.
  AppendText(d, "description", name);
  AppendText(d, "vpackVersion", kiosk.version);
  AppendText(d, "accountId", account);
  BSON_APPEND_BOOL(d, "isDefault", false);
  BSON_APPEND_INT64(d, "createdAt", document::DateTime::Now().UnixMilli());
  BSON_APPEND_INT64(d, "lastModified", document::DateTime::Now().UnixMilli());
  AppendText(d, "type", "Instance");
  AppendText(d, "kioskOS", "linux");
  return doc;
}

// A setting's flat JSON object as stored: keys in sorted order, every number
// a double.
void AppendConfig(bson_t* doc, const std::string& data) {
  // Parsing comes before the sub-document is opened, so text that is not valid JSON throws while
  // `doc` is still untouched. The library's default object type is an ordered map, which gives the
  // sorted keys.
  const nlohmann::json config = nlohmann::json::parse(data);
  bson_t sub;
  bson_append_document_begin(doc, "config", -1, &sub);
  // For example, {"b":3,"a":true} is stored as `a` true, then `b` 3.0.
  for (const auto& [key, value] : config.items()) {
    if (value.is_string()) {
      AppendText(&sub, key.c_str(), value.get_ref<const std::string&>());
    } else if (value.is_boolean()) {
      BSON_APPEND_BOOL(&sub, key.c_str(), value.get<bool>());
    } else {
      // Whatever is neither text nor boolean is taken for a number, so the object must be flat: a
      // null, an array or a nested object would make the conversion throw.
      BSON_APPEND_DOUBLE(&sub, key.c_str(), value.get<double>());
    }
  }
  bson_append_document_end(doc, &sub);
}

// `policyId` must be the identifier given to `Policy`, as it is the field that assigns the setting
// to its policy.
document::Bson Configuration(const KioskSetting& setting, std::string_view account, const std::string& policy_id) {
  document::Bson doc = document::NewBson();
  AppendText(doc.get(), "policyId", policy_id);
  AppendConfig(doc.get(), setting.data);
  AppendText(doc.get(), "accountId", account);
  AppendText(doc.get(), "pathId", setting.path_id);
  return doc;
}

document::Bson Device(const BenchKiosk& kiosk, std::string_view account, const std::string& policy_id) {
  document::Bson doc = document::NewBson();
  bson_t* d = doc.get();
  AppendText(d, "device_id", kiosk.deployment_id);
  AppendText(d, "group_id", kiosk.group_id);
  AppendText(d, "host_name", kiosk.name);
  AppendText(d, "device_name", kiosk.name);
  AppendText(d, "modelID", "");
  AppendText(d, "HardwareVersionID", "");
  AppendText(d, "agent_version", kiosk.version);
  AppendText(d, "device_type", "qj5");
  AppendText(d, "product_type", kiosk.product_type);
  AppendText(d, "account_id", account);
  BSON_APPEND_DATE_TIME(d, "first_seen", kiosk.enrolled_at);
  BSON_APPEND_DATE_TIME(d, "last_seen", kiosk.last_seen);
  BSON_APPEND_DATE_TIME(d, "last_report", kiosk.last_reported);
  // The address sits in a sub-document together with a time, so it is opened and closed on its own
  // before further device fields are added.
  bson_t ip;
  bson_append_document_begin(d, "public_ip", -1, &ip);
  AppendText(&ip, "ip", kiosk.ip);
  // Not reported yet: the zero time, as a device document holds it.
  BSON_APPEND_DATE_TIME(&ip, "time", document::DateTime::kZeroUnixMilli);
  bson_append_document_end(d, &ip);
  // The counters start at zero and are written as 64-bit integers, so the fields exist from the
  // first insert.
  for (const char* counter : {"total_infected", "total_threats", "total_files_scanned", "total_files_processed",
                              "reported_time", "total_skipped", "total_vul"}) {
    BSON_APPEND_INT64(d, counter, 0);
  }
  // Points the device at its own policy, using the same text as that policy's `policyId`.
  AppendText(d, "instancePolicyID", policy_id);
  bson_t licence;
  bson_append_document_begin(d, "license", -1, &licence);
  AppendText(&licence, "licenseID", "");
  AppendText(&licence, "content", "");
  // The one licence value that is filled in. It is a 64-bit millisecond count, not a BSON date
  // like the device's own times above.
  BSON_APPEND_INT64(&licence, "expiredAt", kiosk.licence.expiration);
  AppendText(&licence, "hash", "");
  bson_append_document_end(d, &licence);
  BSON_APPEND_BOOL(d, "inheritPolicySettings", InheritsGroupPolicy(kiosk.settings_status, kiosk.settings_type));
  bson_t status;
  bson_append_document_begin(d, "status", -1, &status);
  // Nested inside `status`, so it must be ended before `status` is, and `status` before `d` takes
  // another field.
  bson_t system;
  bson_append_document_begin(&status, "systemStatus", -1, &system);
  AppendInt(&system, "health", kiosk.status_code);
  if (!kiosk.status_messages.empty()) AppendTexts(&system, "statusMessage", kiosk.status_messages);
  // Zero usage is left out, while the total below is written even when it is zero. Both shrink to
  // 32 bits when they fit: 2048 is stored as an int32, 3000000000 as an int64.
  if (kiosk.disk_usage_mb != 0) AppendInt(&system, "diskUsageMB", kiosk.disk_usage_mb);
  AppendInt(&system, "diskTotalSpaceMB", kiosk.disk_total_mb);
  bson_append_document_end(&status, &system);
  bson_append_document_end(d, &status);
  BSON_APPEND_NULL(d, "tags");
  return doc;
}

class BareQJ5Calls final : public BareCalls {
 public:
  explicit BareQJ5Calls(const mongodb::Client& client)
      : devices_(client.Collection("pmp_device", "qj5s")),
        policies_(client.Collection("pmp_device", "policies")),
        configurations_(client.Collection("pmp_device", "policy_configurations")),
        platform_(client.Collection("vantor_console", "devices")) {}

  Result<std::unique_ptr<BareRecord>> Prepare(std::size_t index, unsigned fleet, std::string_view account) override {
    const BenchKiosk kiosk = GenerateQJ5Kiosk(index, fleet);
    // Creating the identifier can fail, and it comes before any document is built, so an error
    // returns without a half-prepared record.
    Result<std::string> policy_id = kiosk_common::NewUUIDv4();
    if (!policy_id) return Fail(policy_id.error());
    std::vector<document::Bson> configurations;
    for (const KioskSetting& setting : kiosk.settings) {
      configurations.push_back(Configuration(setting, account, *policy_id));
    }
    std::vector<KioskInsert> inserts;
    // The inserts are sent in this order, so the policy is stored before the configurations and
    // the device that refer to it.
    inserts.push_back({.collection = policies_.get(), .one = Policy(kiosk, account, *policy_id)});
    inserts.push_back({.collection = configurations_.get(), .list = std::move(configurations)});
    inserts.push_back({.collection = devices_.get(), .one = Device(kiosk, account, *policy_id)});
    // The empty licence identifier makes `PlatformDevice` drop its `licenseID` field.
    inserts.push_back({.collection = platform_.get(), .one = PlatformDevice(kiosk, account, "qj5", "")});
    return KioskRecord(devices_.get(), DeviceFilter(kiosk, account), std::move(inserts));
  }

 private:
  mongodb::CollectionHandle devices_;         // pmp_device.qj5s
  mongodb::CollectionHandle policies_;        // pmp_device.policies
  mongodb::CollectionHandle configurations_;  // pmp_device.policy_configurations
  mongodb::CollectionHandle platform_;        // vantor_console.devices
};

}  // namespace

std::unique_ptr<BareCalls> OpenBareQJ5Calls(const mongodb::Client& client) {
  return std::make_unique<BareQJ5Calls>(client);
}

}  // namespace bench
