#pragma once

// The two kiosk models as targets older than 10.0.2508 store them. QJ4:
// device in `kiosks`; QJ5: device in `qj5s`. Both get a policy of their own
// with their settings decoded, no licence document, and a device already
// stored under the root account fails its record.

#include "vx8importer/product/kiosk/conversions.h"
#include "vx8importer/product/kiosk/group_importer.h"
#include "vx8importer/product/kiosk/repositories.h"
#include "vx8importer/product/kiosk_common/device_importer.h"
#include "vx8importer/product/kiosk_common/device_model.h"
#include "vx8importer/product/kiosk_common/qj5_device.h"

namespace kiosk {

inline constexpr kiosk_common::DeviceSteps kDeviceSteps{.policy = kiosk_common::DevicePolicy::kInstancePolicy,
                                                        .when_present = kiosk_common::WhenPresent::kFail};

struct QJ4Model {
  using Device = VX10QJ4;
  using GroupImporter = kiosk::GroupImporter;
  static constexpr const kiosk_common::KioskModel& kModel = kiosk_common::kQJ4Model;
  static constexpr const kiosk_common::DeviceSteps& kSteps = kDeviceSteps;
  static constexpr const auto& kRepository = kQJ4Repository;
  static constexpr auto NewGroupImporter = &kiosk::NewGroupImporter;

  static kiosk_common::DeviceRecords<VX10QJ4> Convert(const kiosk_common::VX8Kiosk& kiosk) {
    return {ToVX10QJ4(kiosk)};
  }
  static vantor::Device ToVantorDevice(const VX10QJ4& stored) { return kiosk::ToVantorDevice(stored); }
};

struct QJ5Model : kiosk_common::QJ5Device {
  using GroupImporter = kiosk::GroupImporter;
  static constexpr const kiosk_common::DeviceSteps& kSteps = kDeviceSteps;
  static constexpr auto NewGroupImporter = &kiosk::NewGroupImporter;
};

}  // namespace kiosk
