#pragma once

// A QJ5 (Linux) kiosk as the target stores it: one document of `qj5s` in
// `pmp_device`, the same for both target generations. Inserted whole; `_id`
// is left to the store.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "common/document/date_time.h"
#include "common/document/object_id.h"
#include "common/fieldtable/field_table.h"
#include "vx8importer/product/kiosk_common/kiosk_device_parts.h"

namespace kiosk_common {

struct VX10QJ5 : KioskDeviceHead {
  // Scan counters: a device reports them once it runs against the target.
  std::int64_t TotalInfected = 0;
  std::int64_t TotalThreat = 0;
  std::int64_t TotalFilesScanned = 0;
  std::int64_t TotalFilesProcessed = 0;
  std::int64_t ReportedTime = 0;
  std::int64_t TotalSkiped = 0;
  std::int64_t TotalVul = 0;
  std::string InstancePolicyID;
  std::optional<kiosk_common::License> License;
  bool InheritPolicySettings = false;
  KioskStatus Status;
  // Has no kOmitEmpty in the table, unlike License, so its key is not marked for leaving out when
  // there are no tags.
  std::optional<std::vector<KioskTag>> Tags;
};

constexpr auto DocumentFields(std::type_identity<VX10QJ5>) {
  using fieldtable::Field, fieldtable::kInt64, fieldtable::kOmitEmpty;
  return KioskDeviceTable<VX10QJ5>("VX10QJ5",
                                   Field("total_infected", &VX10QJ5::TotalInfected, kInt64),
                                   Field("total_threats", &VX10QJ5::TotalThreat, kInt64),
                                   Field("total_files_scanned", &VX10QJ5::TotalFilesScanned, kInt64),
                                   Field("total_files_processed", &VX10QJ5::TotalFilesProcessed, kInt64),
                                   Field("reported_time", &VX10QJ5::ReportedTime, kInt64),
                                   Field("total_skipped", &VX10QJ5::TotalSkiped, kInt64),
                                   Field("total_vul", &VX10QJ5::TotalVul, kInt64),
                                   Field("instancePolicyID", &VX10QJ5::InstancePolicyID),
                                   Field("license", &VX10QJ5::License, kOmitEmpty),
                                   Field("inheritPolicySettings", &VX10QJ5::InheritPolicySettings),
                                   Field("status", &VX10QJ5::Status),
                                   Field("tags", &VX10QJ5::Tags));
}

}  // namespace kiosk_common
