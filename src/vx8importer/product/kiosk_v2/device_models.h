#pragma once

// The two kiosk models as current targets store them. QJ4: device in
// `qj4_devices`, settings undecoded in `qj4_vpacks` owned by the device (no
// policy), a licence in `qj4_licenses` when the kiosk has licence terms. QJ5:
// device in `qj5s` with a policy of its own. Both skip a device already
// stored under the root account with a warning.

#include <string_view>

#include "vx8importer/product/kiosk_common/device_importer.h"
#include "vx8importer/product/kiosk_common/device_model.h"
#include "vx8importer/product/kiosk_common/qj5_device.h"
#include "vx8importer/product/kiosk_v2/conversions.h"
#include "vx8importer/product/kiosk_v2/group_importer.h"
#include "vx8importer/product/kiosk_v2/repositories.h"

namespace kiosk_v2 {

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
    .new_group_importer = &NewGroupImporter,
    .license = kQJ4Licenses,
};

inline constexpr kiosk_common::DeviceForm<kiosk_common::VX10QJ5> kQJ5Devices =
    kiosk_common::QJ5DeviceForm(kiosk_common::WhenPresent::kSkipWithWarning, &NewGroupImporter);

using QJ4Importer = kiosk_common::DeviceImporter<VX10QJ4>;
using QJ5Importer = kiosk_common::DeviceImporter<kiosk_common::VX10QJ5>;

}  // namespace kiosk_v2
