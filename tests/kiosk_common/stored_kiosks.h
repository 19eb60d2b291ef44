#pragma once

// What the importers of both target generations store for the kiosk of
// kiosk_samples.h (kKioskRecord) as a QJ5 device under the root account:
// the `qj5s` document and the platform device, in canonical extended JSON
// without `_id`.

#include <string>

#include <nlohmann/json.hpp>

#include "kiosk_store.h"

namespace kioskstore {

inline ordered_json StoredQJ5Device(const std::string& root, const std::string& device_id,
                                    const std::string& policy_id) {
  return {
      {"device_id", device_id},
      {"group_id", "grp-lobby"},
      {"host_name", "lobby-kiosk-01"},
      {"device_name", "lobby-kiosk-01"},
      {"modelID", ""},
      {"HardwareVersionID", ""},
      {"agent_version", "4.1.0"},
      {"device_type", "qj5"},
      {"product_type", "QJ5"},
      {"account_id", root},
      {"first_seen", Date(1700000000123)},
      {"last_seen", Date(1700000600789)},
      {"last_report", Date(1700000300456)},
      {"public_ip", {{"ip", "203.0.113.7"}, {"time", ZeroDate()}}},
      {"total_infected", Int64(0)},
      {"total_threats", Int64(0)},
      {"total_files_scanned", Int64(0)},
      {"total_files_processed", Int64(0)},
      {"reported_time", Int64(0)},
      {"total_skipped", Int64(0)},
      {"total_vul", Int64(0)},
      {"instancePolicyID", policy_id},
      {"license", {{"licenseID", ""}, {"content", ""}, {"expiredAt", Int64(1767225600000)}, {"hash", ""}}},
      {"inheritPolicySettings", true},
      {"status",
       {{"systemStatus",
         {{"health", Int32(2)},
          {"statusMessage", {"disk almost full"}},
          {"diskUsageMB", Int32(51200)},
          {"diskTotalSpaceMB", Int64(3000000000)}}}}},
      {"tags", nullptr},
  };
}

// The platform device of the kiosk, of the given type; an empty licence
// identifier is left out.
inline ordered_json PlatformDevice(const std::string& root, const std::string& device_id, const char* device_type,
                                   const char* product_type, const std::string& license_id = "") {
  ordered_json device = {
      {"account_id", root},
      {"deviceID", device_id},
      {"deviceName", "lobby-kiosk-01"},
      {"deviceType", device_type},
      {"productType", product_type},
      {"groupID", "grp-lobby"},
      {"version", "4.1.0"},
      {"localIP", "203.0.113.7"},
      {"lastSeen", Int64(1700000600789)},
      {"lastReport", Int64(1700000300456)},
      {"healthStatus", "2"},
      {"licenseID", license_id},
      {"healthStatusMessage", {"disk almost full"}},
      {"tags", nullptr},
  };
  if (license_id.empty()) device.erase("licenseID");
  return device;
}

// The record with the keys of `changes` set to their values there.
inline json With(json record, const json& changes) {
  record.update(changes);
  return record;
}

}  // namespace kioskstore
