#pragma once

// Synthetic scanning-service instances (Core "ZNCORE", ICAP "ZNICAP") for the
// inventory benchmark: record `index` of a product is always the same
// instance, with settings and a licence, so the importer run and the bare
// driver loop can work on identical data without either holding the whole
// backup in memory. Both services' backups hold instances of one shape.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

struct ScanningSetting {
  std::string path;
  std::string data;
  std::string sha256;
};

struct ScanningLicence {
  std::int64_t expiration = 0;  // seconds
  std::string license_type;
  std::string product_name;
  std::vector<std::string> licensed_engines;
  std::string product_id;
  std::int32_t max_device_count = 0;
};

// One backup instance, and what the target keeps of the fields that are
// translated through the status tables.
struct ScanningInstance {
  std::string product_type;  // "ZNCORE", "ZNICAP"
  std::string id;  // 24 lower-case hex digits
  std::string name;
  std::string url;
  std::vector<ScanningSetting> settings;
  std::string settings_status;
  std::string settings_type;
  std::string version;
  bool vpack_enabled = false;
  std::string deployment_id;
  std::string status;  // as the backup spells it
  std::string ip;
  std::int64_t enrolled_at = 0;  // ms times
  std::int64_t last_reported = 0;
  std::int64_t last_seen = 0;
  std::string group_id;  // 24 hex digits
  std::string api_key;
  std::string vpack_version;
  std::int32_t status_code = 0;
  std::string platform;
  ScanningLicence licence;
  std::vector<std::string> status_messages;

  // Target values.
  std::string stored_status;  // "CONNECTED", ...
  std::string health_status;  // "OPERATIONAL", ...
};

// Instance `index` of fleet `fleet` of the product: fleets differ only in the
// instance identifiers, so two fleets can share a store without colliding.
// With `large_setting_bytes`, one more setting of that size.
ScanningInstance GenerateScanningInstance(std::string_view product_type, std::size_t index, unsigned fleet = 0,
                                          std::size_t large_setting_bytes = 0);

// The backup's form: one JSON object, no line break.
std::string ScanningInstanceJson(const ScanningInstance& instance);

}  // namespace bench
