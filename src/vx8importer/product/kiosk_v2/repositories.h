#pragma once

// The collections of `pmp_device` that current targets keep QJ4 devices and
// the groups of both models in. QJ5 devices are in kiosk_common/qj5_device.h,
// QJ4 licences in device_models.h.

#include "common/document/key_list.h"
#include "vx8importer/product/kiosk_common/kiosk_repository.h"
#include "vx8importer/product/kiosk_common/vx10_qj5_group.h"
#include "vx8importer/product/kiosk_v2/vx10_qj4.h"
#include "vx8importer/product/kiosk_v2/vx10_qj4_group.h"

namespace kiosk_v2 {

using QJ4Repository = kiosk_common::KioskRepository<VX10QJ4>;
using GroupQJ4Repository = kiosk_common::KioskRepository<VX10QJ4Group>;
using GroupQJ5Repository = kiosk_common::KioskRepository<kiosk_common::VX10QJ5Group>;

inline constexpr kiosk_common::RepositoryDescription<VX10QJ4> kQJ4Repository{
    .collection = "qj4_devices",
    .identity = document::Keys<VX10QJ4>("accountID", "deviceID"),
    .lookup_failed = "Error checking QJ4Repository for document",
    .insert_failed = "Failed to insert QJ4 document",
};

inline constexpr kiosk_common::RepositoryDescription<VX10QJ4Group> kGroupQJ4Repository{
    .collection = "qj4_groups",
    .identity = document::Keys<VX10QJ4Group>("accountId", "groupId"),
    .lookup_failed = "Error checking GroupRepository qj4 for document",
    .insert_failed = "Failed to insert Group qj4 document",
};

inline constexpr kiosk_common::RepositoryDescription<kiosk_common::VX10QJ5Group> kGroupQJ5Repository{
    .collection = "groups",
    .identity = document::Keys<kiosk_common::VX10QJ5Group>("accountId", "groupId"),
    .lookup_failed = "Error checking GroupRepository qj5 for document",
    .insert_failed = "Failed to insert Group qj5 document",
};

}  // namespace kiosk_v2
