#pragma once

// The two kiosk models as current targets store them. QJ4: device in
// `qj4_devices`, settings undecoded in `qj4_vpacks` owned by the device (no
// policy), a licence in `qj4_licenses` when the kiosk has licence terms. QJ5:
// device in `qj5s` with a policy of its own. Both skip a device already
// stored under the root account with a warning.

#include "vx8importer/product/kiosk_common/device_importer.h"
#include "vx8importer/product/kiosk_common/device_model.h"
#include "vx8importer/product/kiosk_common/qj5_device.h"
#include "vx8importer/product/kiosk_v2/conversions.h"
#include "vx8importer/product/kiosk_v2/group_importer.h"
#include "vx8importer/product/kiosk_v2/license_importer.h"
#include "vx8importer/product/kiosk_v2/repositories.h"

namespace kiosk_v2 {

struct QJ4Model {
  using Device = VX10QJ4;
  using GroupImporter = kiosk_v2::GroupImporter;
  using LicenseImporter = kiosk_v2::LicenseImporter;
  static constexpr const kiosk_common::KioskModel& kModel = kiosk_common::kQJ4Model;
  static constexpr kiosk_common::DeviceSteps kSteps{.policy = kiosk_common::DevicePolicy::kDeviceConfigurations,
                                                    .when_present = kiosk_common::WhenPresent::kSkipWithWarning};
  static constexpr const auto& kRepository = kQJ4Repository;
  static constexpr auto NewGroupImporter = &kiosk_v2::NewGroupImporter;
  static constexpr auto NewLicenseImporter = &kiosk_v2::NewLicenseImporter;

  static kiosk_common::DeviceRecords<VX10QJ4, VX10License> Convert(const kiosk_common::VX8Kiosk& kiosk) {
    QJ4DeviceAndLicense converted = ToVX10QJ4AndQj4License(kiosk);
    return {std::move(converted.Device), std::move(converted.License)};
  }
  static vantor::Device ToVantorDevice(const VX10QJ4& stored) { return kiosk_v2::ToVantorDevice(stored); }
};

struct QJ5Model : kiosk_common::QJ5Device {
  using GroupImporter = kiosk_v2::GroupImporter;
  static constexpr kiosk_common::DeviceSteps kSteps{.policy = kiosk_common::DevicePolicy::kInstancePolicy,
                                                    .when_present = kiosk_common::WhenPresent::kSkipWithWarning};
  static constexpr auto NewGroupImporter = &kiosk_v2::NewGroupImporter;
};

}  // namespace kiosk_v2
