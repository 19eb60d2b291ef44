#pragma once

// The two kiosk models as current targets store them. QJ4: device in
// `qj4_devices`, settings undecoded in `qj4_vpacks` owned by the device (no
// policy), a licence in `qj4_licenses` when the kiosk has licence terms. QJ5:
// device in `qj5s` with a policy of its own. Both skip a device already
// stored under the root account with a warning. A group's own product type
// chooses its form: a QJ4 group goes into `qj4_groups` with its settings kept
// undecoded, a QJ5 group into `groups` with its settings decoded, each with
// its platform group.

#include <string_view>

#include "vx8importer/product/kiosk_common/device_importer.h"
#include "vx8importer/product/kiosk_common/conversions.h"
#include "vx8importer/product/kiosk_common/device_model.h"
#include "vx8importer/product/kiosk_common/group_import.h"
#include "vx8importer/product/kiosk_common/policy_importer.h"
#include "vx8importer/product/kiosk_common/qj5_device.h"
#include "vx8importer/product/kiosk_v2/conversions.h"
#include "vx8importer/product/kiosk_v2/repositories.h"

namespace kiosk_v2 {

// QJ4 groups keep their settings undecoded in `qj4_vpacks`; their platform
// group is always a "KIOSK" one.
inline constexpr kiosk_common::GroupForm<VX10QJ4Group> kQJ4Groups{
    .repository = kGroupQJ4Repository,
    .convert = &ToVX10Qj4Group,
    .prepare_policy = &kiosk_common::PolicyImporter::PrepareQJ4GroupPolicy,
    .to_vantor_group = &ToVantorGroup,
};

inline constexpr kiosk_common::GroupForm<kiosk_common::VX10QJ5Group> kQJ5Groups{
    .repository = kGroupQJ5Repository,
    .convert = &kiosk_common::ToVX10Qj5Group,
    .prepare_policy = &kiosk_common::PolicyImporter::PrepareQJ5GroupPolicy,
    .to_vantor_group = &kiosk_common::ToVantorGroup,
};

// Any other product type is unknown.
inline constexpr kiosk_common::GroupRoute kGroupRoutes[] = {
    {"QJ5", &kiosk_common::MakeFormPath<kQJ5Groups>},
    {"KIOSK", &kiosk_common::MakeFormPath<kQJ4Groups>},
};

// The device and, for a kiosk with licence terms, its licence's document
// under the root account, whatever account the backup gave it.
kiosk_common::ConvertedDevice<VX10QJ4> ConvertQJ4(const kiosk_common::VX8Kiosk& kiosk,
                                                  std::string_view root_account_id);

// Licences are only ever inserted, with the device they belong to.
inline constexpr kiosk_common::LicenseCollection kQJ4Licenses{
    .collection = "qj4_licenses",
    .insert_failed = "Failed to insert QJ4 license document",
};

inline constexpr kiosk_common::DeviceForm<VX10QJ4> kQJ4Devices{
    .model = kiosk_common::kQJ4Model,
    .policy = kiosk_common::DevicePolicy::kDeviceConfigurations,
    .when_present = kiosk_common::WhenPresent::kSkipWithWarning,
    .repository = kQJ4Repository,
    .convert = &ConvertQJ4,
    .to_vantor_device = &ToVantorDevice,
    .group_routes = kGroupRoutes,
    .license = kQJ4Licenses,
};

inline constexpr kiosk_common::DeviceForm<kiosk_common::VX10QJ5> kQJ5Devices =
    kiosk_common::QJ5DeviceForm(kiosk_common::WhenPresent::kSkipWithWarning, kGroupRoutes);

using QJ4Importer = kiosk_common::DeviceImporter<VX10QJ4>;
using QJ5Importer = kiosk_common::DeviceImporter<kiosk_common::VX10QJ5>;

}  // namespace kiosk_v2
