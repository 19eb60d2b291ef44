#pragma once

// Synthetic QJ4 kiosks ("KIOSK") for the inventory benchmark: record `index`
// is always the same kiosk, with three settings of opaque text and a licence
// with terms, so the importer run and the bare driver loop can work on
// identical data without either holding the whole backup in memory.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "errors/error.h"

namespace bench {

struct KioskSetting {
  std::string path;
  std::string path_id;  // what the target keeps of the path: its second piece
  std::string data;
  std::string sha256;
};

struct KioskLicence {
  std::string deployment_id;
  std::int64_t expiration = 0;  // ms time
  std::string product_name;
  std::vector<std::string> licensed_engines;
  std::string product_id;
  std::int32_t max_device_count = 0;
};

struct BenchKiosk {
  std::string name;
  std::vector<KioskSetting> settings;
  std::string settings_status;
  std::string settings_type;
  std::string version;
  std::string deployment_id;
  std::string ip;
  std::int64_t enrolled_at = 0;  // ms times
  std::int64_t last_reported = 0;
  std::int64_t last_seen = 0;
  KioskLicence licence;
  std::string group_id;
  std::string api_key;
  std::string vpack_version;
  std::int32_t status_code = 0;
  std::vector<std::string> status_messages;
  std::int64_t disk_usage_mb = 0;
  std::int64_t disk_total_mb = 0;

  // Whether the device follows its group's settings.
  bool InheritsGroupPolicy() const { return settings_status == "APPLIED" && settings_type == "BY_GROUP"; }
};

// Kiosk `index` of fleet `fleet`: fleets differ only in the device
// identifiers, so two fleets can share a store without colliding.
BenchKiosk GenerateKiosk(std::size_t index, unsigned fleet = 0);

// The backup's form: one JSON object, no line break.
std::string KioskJson(const BenchKiosk& kiosk);

// Writes a backup root at `root` whose "data/instance.json" holds `count`
// kiosks, one a line, record by record.
Status WriteKioskBackup(const std::string& root, std::size_t count);

}  // namespace bench
