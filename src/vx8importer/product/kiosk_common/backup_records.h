#pragma once

// Reading the backup's kiosk inventory records into their typed form, and
// what a kiosk record says about its settings.

#include <nlohmann/json_fwd.hpp>

#include "common/backuprecord/settings_origin.h"
#include "errors/error.h"
#include "vx8importer/product/kiosk_common/vx8_group.h"
#include "vx8importer/product/kiosk_common/vx8_kiosk.h"

namespace kiosk_common {

// An inventory record read into a backup record: keys matched exactly or else
// regardless of letter case, types checked strictly. The reader's error is
// returned unchanged; it names the key, never the value.
Result<VX8Kiosk> NewVX8Kiosk(const nlohmann::json& record);
Result<VX8Group> NewVX8Group(const nlohmann::json& record);

// Whether the device follows its group's policy rather than settings of its
// own (common/backuprecord/settings_origin.h).
using backuprecord::InheritsGroupPolicy;

}  // namespace kiosk_common
