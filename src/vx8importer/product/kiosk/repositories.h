#pragma once

// The collections of `pmp_device` that targets older than 10.0.2508 keep QJ4
// devices and the groups of both models in. QJ5 devices are in
// kiosk_common/qj5_device.h.

#include "common/document/key_list.h"
#include "vx8importer/product/kiosk/conversions.h"
#include "vx8importer/product/kiosk/vx10_qj4.h"
#include "vx8importer/product/kiosk_common/kiosk_repository.h"

namespace kiosk {

using QJ4Repository = kiosk_common::KioskRepository<VX10QJ4>;
using GroupRepository = kiosk_common::KioskRepository<VX10Group>;

inline constexpr kiosk_common::RepositoryDescription<VX10QJ4> kQJ4Repository{
    .collection = "kiosks",
    .identity = document::Keys<VX10QJ4>("account_id", "device_id"),
    .lookup_failed = "Error checking QJ4Repository for document",
    .insert_failed = "Failed to insert QJ4 document",
};

inline constexpr kiosk_common::RepositoryDescription<VX10Group> kGroupRepository{
    .collection = "groups",
    .identity = document::Keys<VX10Group>("accountId", "groupId"),
    .lookup_failed = "Error checking GroupRepository for document",
    .insert_failed = "Failed to insert Group document",
};

}  // namespace kiosk
