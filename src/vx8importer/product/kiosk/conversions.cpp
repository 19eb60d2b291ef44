/*
 * Builds a QJ4 device from a backup kiosk, then a platform device from the stored form, leaning on
 * shared helpers for the parts common to both models.
 */
#include "vx8importer/product/kiosk/conversions.h"

#include "vx8importer/product/kiosk_common/backup_records.h"

namespace kiosk {

using document::DateTime;

// Members not named here keep their defaults, so AccountID and InstancePolicyID are still empty on
// return.
VX10QJ4 ToVX10QJ4(const kiosk_common::VX8Kiosk& kiosk) {
  return VX10QJ4{
      .DeviceID = kiosk.DeploymentID,
      .GroupId = kiosk.GroupID,
      .HostName = kiosk.Name,
      .Name = kiosk.Name,
      .AgentVersion = kiosk.Version,
      .DeviceType = "kiosk",
      .ProductType = "KIOSK",
      .FirstSeen = DateTime::FromUnixMilli(kiosk.EnrolledAt),
      .LastSeen = DateTime::FromUnixMilli(kiosk.LastSeen),
      .LastReport = DateTime::FromUnixMilli(kiosk.LastReported),
      .PublicIP = kiosk_common::ToPublicIP(kiosk),
      .InheritPolicySettings = kiosk_common::InheritsGroupPolicy(kiosk),
      .Status = kiosk_common::ToKioskStatus(kiosk),
      .License = kiosk_common::ToEmbeddedLicense(kiosk),
  };
}

// The name goes in separately because this layout calls it Name where QJ5 has DeviceName.
vantor::Device ToVantorDevice(const VX10QJ4& device) {
  return kiosk_common::ToVantorDeviceOfKioskLayout(device, device.Name);
}

}  // namespace kiosk
