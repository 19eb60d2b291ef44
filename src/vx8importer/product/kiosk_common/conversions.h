#pragma once

// The conversions of kiosk records that both target generations share: the
// QJ5 device and the QJ5 group from their backup records, the parts of a
// device document that the first generation's QJ4 device shares with the QJ5
// device, and the platform inventory's device and group of stored records.
// They read and write nothing; the importers stamp the root account and the
// policy identifiers afterwards.
//
// Backup times are ms times; kiosk documents hold date-times
// (document::DateTime::FromUnixMilli), the platform records ms times again
// (document::DateTime::UnixMilli).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vx8importer/product/kiosk_common/kiosk_device_parts.h"
#include "vx8importer/product/kiosk_common/vx10_qj5.h"
#include "vx8importer/product/kiosk_common/vx10_qj5_group.h"
#include "vx8importer/product/kiosk_common/vx8_group.h"
#include "vx8importer/product/kiosk_common/vx8_kiosk.h"
#include "vx8importer/product/vantor/device.h"
#include "vx8importer/product/vantor/group.h"

namespace kiosk_common {

// The kiosk's address; its time is left for the device to report.
PublicIP ToPublicIP(const VX8Kiosk& kiosk);
// The embedded licence: only the expiry, as the backup's ms time (0 without
// a licence).
License ToEmbeddedLicense(const VX8Kiosk& kiosk);
// The kiosk's health code, messages and disk figures.
KioskStatus ToKioskStatus(const VX8Kiosk& kiosk);
// The identifier an embedded licence carries: empty for every imported one.
inline const std::string& EmbeddedLicenseID(const License& license) { return license.LicenseID; }
inline std::string EmbeddedLicenseID(const std::optional<License>& license) {
  return license ? license->LicenseID : std::string();
}

// The leading keys of a device laid out like the QJ5 device (QJ5 devices,
// and QJ4 devices of older targets), without account, with the document's
// type and product type.
KioskDeviceHead ToKioskDeviceHead(const VX8Kiosk& kiosk, std::string_view device_type,
                                  std::string_view product_type);

// The QJ5 device, without account and instance policy.
VX10QJ5 ToVX10QJ5(const VX8Kiosk& kiosk);

// The platform device of a stored device laid out like the QJ5 device:
// type and product type as the document names them, the status's health as
// decimal text.
template <typename Device>
vantor::Device ToVantorDeviceOfKioskLayout(const Device& device) {
  const KioskSystemStatus& status = device.Status.SystemStatus;
  return vantor::Device{
      .AccountID = device.AccountID,
      .DeviceID = device.DeviceID,
      .DeviceName = device.DeviceName,
      .DeviceType = device.DeviceType,
      .ProductType = device.ProductType,
      .GroupID = device.GroupId,
      .Version = device.AgentVersion,
      .LocalIP = device.PublicIP.IP,
      .LastSeen = device.LastSeen.UnixMilli(),
      .LastReport = device.LastReport.UnixMilli(),
      .HealthStatus = std::to_string(status.Health),
      .LicenseID = EmbeddedLicenseID(device.License),
      .HealthStatusMessage = status.StatusMessage.value_or(std::vector<std::string>{}),
  };
}

// The platform device of a stored QJ5 device.
vantor::Device ToVantorDevice(const VX10QJ5& device);

// The group in the QJ5 (and first-generation) form, without account and
// policy. An imported group is never the default one.
VX10QJ5Group ToVX10Qj5Group(const VX8Group& group);
// The platform group of a stored group of that form, product type copied.
vantor::Group ToVantorGroup(const VX10QJ5Group& group);

}  // namespace kiosk_common
