#pragma once

// Synthetic kiosks for the inventory benchmark: QJ4 kiosks ("KIOSK") with three
// settings of opaque text and a licence with terms, QJ5 kiosks ("QJ5") with
// three settings of JSON and licence terms. Record `index` of a model is
// always the same kiosk, so the importer run and the bare driver loop can
// work on identical data without either holding the whole backup in memory.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct KioskSetting {
  std::string path;
  std::string path_id;  // what the target keeps of the path: its second piece
  std::string data;
  std::string sha256;
};

struct KioskLicence {
  std::int64_t expiration = 0;  // ms time
  std::string product_name;
  std::vector<std::string> licensed_engines;
  std::string product_id;
  std::int32_t max_device_count = 0;
};

struct BenchKiosk {
  std::string product_type;  // "KIOSK", "QJ5"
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
};

// Kiosk `index` of fleet `fleet`: fleets differ only in the device
// identifiers, so two fleets can share a store without colliding.
BenchKiosk GenerateKiosk(std::size_t index, unsigned fleet = 0);
// The same for a QJ5 kiosk: each setting's data is a flat JSON object of
// texts, whole numbers and truth values.
BenchKiosk GenerateQJ5Kiosk(std::size_t index, unsigned fleet = 0);

// The backup's form: one JSON object, no line break.
std::string KioskJson(const BenchKiosk& kiosk);

}  // namespace bench
