/*
 * Copies backup kiosks and groups field by field into kiosk documents, and stored documents into
 * platform records. The backup-side functions leave the account and policy identifiers empty, so
 * the platform-side functions must run after the importer has stamped them, or they copy the empty
 * values on.
 */
#include "vx8importer/product/kiosk_common/conversions.h"

#include <string>

#include "vx8importer/product/kiosk_common/backup_records.h"

namespace kiosk_common {

using document::DateTime;

PublicIP ToPublicIP(const VX8Kiosk& kiosk) { return PublicIP{.IP = kiosk.IP}; }

License ToEmbeddedLicense(const VX8Kiosk& kiosk) {
  // Without a licence the expiry is 0, not absent; an Expiration of 1700000000000 stays that plain
  // number, while the device's times below become date-times.
  return License{.ExpiredAt = kiosk.License ? kiosk.License->Expiration : 0};
}

KioskStatus ToKioskStatus(const VX8Kiosk& kiosk) {
  return KioskStatus{.SystemStatus = {
                         .Health = kiosk.StatusCode,
                         .StatusMessage = kiosk.StatusMessages,
                         .DiskUsageMB = kiosk.HardwareInfo.DiskUsageMb,
                         .DiskTotalSpaceMB = kiosk.HardwareInfo.DiskTotalSpaceMb,
                     }};
}

KioskDeviceHead ToKioskDeviceHead(const VX8Kiosk& kiosk, std::string_view device_type,
                                  std::string_view product_type) {
  // The backup's one name fills both HostName and DeviceName; the account is not set here.
  return KioskDeviceHead{
      .DeviceID = kiosk.DeploymentID,
      .GroupId = kiosk.GroupID,
      .HostName = kiosk.Name,
      .DeviceName = kiosk.Name,
      .AgentVersion = kiosk.Version,
      .DeviceType = std::string(device_type),
      .ProductType = std::string(product_type),
      .FirstSeen = DateTime::FromUnixMilli(kiosk.EnrolledAt),
      .LastSeen = DateTime::FromUnixMilli(kiosk.LastSeen),
      .LastReport = DateTime::FromUnixMilli(kiosk.LastReported),
      .PublicIP = ToPublicIP(kiosk),
  };
}

VX10QJ5 ToVX10QJ5(const VX8Kiosk& kiosk) {
  // ToVantorDevice copies both strings into the platform device, so a change here changes that
  // record too.
  VX10QJ5 device{ToKioskDeviceHead(kiosk, "qj5", "QJ5")};
  device.License = ToEmbeddedLicense(kiosk);
  device.InheritPolicySettings = InheritsGroupPolicy(kiosk);
  device.Status = ToKioskStatus(kiosk);
  return device;
}

vantor::Device ToVantorDevice(const VX10QJ5& device) { return ToVantorDeviceOfKioskLayout(device); }

VX10QJ5Group ToVX10Qj5Group(const VX8Group& group) {
  // Both times come from LastUpdate, so an imported group appears created when it was last
  // changed.
  return VX10QJ5Group{
      .CreatedAt = DateTime::FromUnixMilli(group.LastUpdate),
      .UpdatedAt = DateTime::FromUnixMilli(group.LastUpdate),
      .GroupId = group.ID,
      .Name = group.Name,
      .Desc = group.Description,
      .ProductType = group.ProductType,
      .IsDefault = false,
  };
}

vantor::Group ToVantorGroup(const VX10QJ5Group& group) {
  // UnixMilli reverses FromUnixMilli, so LastUpdated is the backup's ms time again.
  return vantor::Group{
      .AccountID = group.AccountId,
      .GroupID = group.GroupId,
      .GroupName = group.Name,
      .IsDefault = group.IsDefault,
      .Description = group.Desc,
      .ProductType = group.ProductType,
      .PolicyID = group.PolicyId,
      .LastUpdated = group.UpdatedAt.UnixMilli(),
  };
}

}  // namespace kiosk_common
