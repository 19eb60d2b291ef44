#pragma once

// The two kiosk models as targets older than 10.0.2508 store them. QJ4:
// device in `kiosks`; QJ5: device in `qj5s`. Both get a policy of their own
// with their settings decoded, no licence document, and a device already
// stored under the root account fails its record. Every group, of either
// model, goes into `groups` with a policy named after the group itself and
// its settings decoded, then its platform group.

#include "vx8importer/product/kiosk/conversions.h"
#include "vx8importer/product/kiosk/repositories.h"
#include "vx8importer/product/kiosk_common/device_importer.h"
#include "vx8importer/product/kiosk_common/device_model.h"
#include "vx8importer/product/kiosk_common/group_import.h"
#include "vx8importer/product/kiosk_common/policy_importer.h"
#include "vx8importer/product/kiosk_common/qj5_device.h"

namespace kiosk {

inline constexpr kiosk_common::GroupForm<VX10Group> kGroups{
    .repository = kGroupRepository,
    .convert = &ToVX10Group,
    .prepare_policy = &kiosk_common::PolicyImporter::PrepareGroupPolicy,
    .to_vantor_group = &kiosk_common::ToVantorGroup,
};

// One path for every group, whatever its product type.
inline constexpr kiosk_common::GroupRoute kGroupRoutes[] = {{"", &kiosk_common::MakeFormPath<kGroups>}};

inline kiosk_common::ConvertedDevice<VX10QJ4> ConvertQJ4(const kiosk_common::VX8Kiosk& kiosk,
                                                         std::string_view /*root_account_id*/) {
  return {.device = ToVX10QJ4(kiosk), .license = std::nullopt};
}

inline constexpr kiosk_common::DeviceForm<VX10QJ4> kQJ4Devices{
    .model = kiosk_common::kQJ4Model,
    .policy = kiosk_common::DevicePolicy::kInstancePolicy,
    .when_present = kiosk_common::WhenPresent::kFail,
    .repository = kQJ4Repository,
    .convert = &ConvertQJ4,
    .to_vantor_device = &ToVantorDevice,
    .group_routes = kGroupRoutes,
    .license = std::nullopt,
};

inline constexpr kiosk_common::DeviceForm<kiosk_common::VX10QJ5> kQJ5Devices =
    kiosk_common::QJ5DeviceForm(kiosk_common::WhenPresent::kFail, kGroupRoutes);

using QJ4Importer = kiosk_common::DeviceImporter<VX10QJ4>;
using QJ5Importer = kiosk_common::DeviceImporter<kiosk_common::VX10QJ5>;

}  // namespace kiosk
