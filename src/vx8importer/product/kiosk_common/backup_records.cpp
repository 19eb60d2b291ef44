/*
 * Both readers hand the JSON record to one shared template; the type argument alone decides which
 * keys and types it expects.
 */
#include "vx8importer/product/kiosk_common/backup_records.h"

#include <nlohmann/json.hpp>

#include "common/backuprecord/reader.h"

namespace kiosk_common {

Result<VX8Kiosk> NewVX8Kiosk(const nlohmann::json& record) {
  return backuprecord::DecodeInventoryRecord<VX8Kiosk>(record);
}

Result<VX8Group> NewVX8Group(const nlohmann::json& record) {
  return backuprecord::DecodeInventoryRecord<VX8Group>(record);
}

}  // namespace kiosk_common
