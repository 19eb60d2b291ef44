#include "bare_qj5_calls.h"

#include <openssl/rand.h>

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bare_bson.h"
#include "bare_kiosk_calls.h"
#include "common/document/bson.h"
#include "common/mongodb/handles.h"

namespace bench {
namespace {

// The zero time 0001-01-01T00:00:00Z as ms since 1970: what a device
// document holds for a time the device has not reported yet.
constexpr std::int64_t kZeroTimeMs = -62135596800000;

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string NewUuidV4() {
  std::array<unsigned char, 16> bytes{};
  RAND_bytes(bytes.data(), static_cast<int>(bytes.size()));
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(kHex[bytes[i] >> 4]);
    text.push_back(kHex[bytes[i] & 0x0f]);
  }
  return text;
}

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
  AppendText(d, "description", name);
  AppendText(d, "vpackVersion", kiosk.version);
  AppendText(d, "accountId", account);
  BSON_APPEND_BOOL(d, "isDefault", false);
  BSON_APPEND_INT64(d, "createdAt", NowMs());
  BSON_APPEND_INT64(d, "lastModified", NowMs());
  AppendText(d, "type", "Instance");
  AppendText(d, "kioskOS", "linux");
  return doc;
}

// A setting's flat JSON object as stored: keys in sorted order, every number
// a double.
void AppendConfig(bson_t* doc, const std::string& data) {
  const nlohmann::json config = nlohmann::json::parse(data);
  bson_t sub;
  bson_append_document_begin(doc, "config", -1, &sub);
  for (const auto& [key, value] : config.items()) {
    if (value.is_string()) {
      AppendText(&sub, key.c_str(), value.get_ref<const std::string&>());
    } else if (value.is_boolean()) {
      BSON_APPEND_BOOL(&sub, key.c_str(), value.get<bool>());
    } else {
      BSON_APPEND_DOUBLE(&sub, key.c_str(), value.get<double>());
    }
  }
  bson_append_document_end(doc, &sub);
}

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
  bson_t ip;
  bson_append_document_begin(d, "public_ip", -1, &ip);
  AppendText(&ip, "ip", kiosk.ip);
  BSON_APPEND_DATE_TIME(&ip, "time", kZeroTimeMs);
  bson_append_document_end(d, &ip);
  for (const char* counter : {"total_infected", "total_threats", "total_files_scanned", "total_files_processed",
                              "reported_time", "total_skipped", "total_vul"}) {
    BSON_APPEND_INT64(d, counter, 0);
  }
  AppendText(d, "instancePolicyID", policy_id);
  bson_t licence;
  bson_append_document_begin(d, "license", -1, &licence);
  AppendText(&licence, "licenseID", "");
  AppendText(&licence, "content", "");
  BSON_APPEND_INT64(&licence, "expiredAt", kiosk.licence.expiration);
  AppendText(&licence, "hash", "");
  bson_append_document_end(d, &licence);
  BSON_APPEND_BOOL(d, "inheritPolicySettings", kiosk.InheritsGroupPolicy());
  bson_t status;
  bson_append_document_begin(d, "status", -1, &status);
  bson_t system;
  bson_append_document_begin(&status, "systemStatus", -1, &system);
  AppendInt(&system, "health", kiosk.status_code);
  if (!kiosk.status_messages.empty()) AppendTexts(&system, "statusMessage", kiosk.status_messages);
  if (kiosk.disk_usage_mb != 0) AppendInt(&system, "diskUsageMB", kiosk.disk_usage_mb);
  AppendInt(&system, "diskTotalSpaceMB", kiosk.disk_total_mb);
  bson_append_document_end(&status, &system);
  bson_append_document_end(d, &status);
  BSON_APPEND_NULL(d, "tags");
  return doc;
}

struct BareQJ5Collections {
  mongodb::CollectionHandle devices;         // pmp_device.qj5s
  mongodb::CollectionHandle policies;        // pmp_device.policies
  mongodb::CollectionHandle configurations;  // pmp_device.policy_configurations
  mongodb::CollectionHandle platform;        // vantor_console.devices
};

class BareQJ5Record final : public BareRecord {
 public:
  BareQJ5Record(const BareQJ5Collections& collections, const BenchKiosk& kiosk, std::string_view account)
      : collections_(collections), device_filter_(DeviceFilter(kiosk, account)) {
    const std::string policy_id = NewUuidV4();
    policy_ = Policy(kiosk, account, policy_id);
    for (const KioskSetting& setting : kiosk.settings) {
      configurations_.push_back(Configuration(setting, account, policy_id));
    }
    device_ = Device(kiosk, account, policy_id);
    platform_device_ = PlatformDevice(kiosk, account, "qj5", "");
  }

  Status Send() const override {
    const BareQJ5Collections& c = collections_;
    if (Status s = FindNoDevice(c.devices.get(), device_filter_.get()); !s) return s;
    if (Status s = InsertOne(c.policies.get(), policy_); !s) return s;
    if (Status s = InsertMany(c.configurations.get(), configurations_); !s) return s;
    if (Status s = InsertOne(c.devices.get(), device_); !s) return s;
    return InsertOne(c.platform.get(), platform_device_);
  }

 private:
  const BareQJ5Collections& collections_;
  document::Bson device_filter_;
  document::Bson policy_;
  std::vector<document::Bson> configurations_;
  document::Bson device_;
  document::Bson platform_device_;
};

class BareQJ5Calls final : public BareCalls {
 public:
  explicit BareQJ5Calls(const mongodb::Client& client)
      : collections_{.devices = client.Collection("pmp_device", "qj5s"),
                     .policies = client.Collection("pmp_device", "policies"),
                     .configurations = client.Collection("pmp_device", "policy_configurations"),
                     .platform = client.Collection("vantor_console", "devices")} {}

  std::unique_ptr<BareRecord> Prepare(std::size_t index, unsigned fleet, std::string_view account) override {
    return std::make_unique<BareQJ5Record>(collections_, GenerateQJ5Kiosk(index, fleet), account);
  }

 private:
  BareQJ5Collections collections_;
};

}  // namespace

std::unique_ptr<BareCalls> OpenBareQJ5Calls(const mongodb::Client& client) {
  return std::make_unique<BareQJ5Calls>(client);
}

}  // namespace bench
