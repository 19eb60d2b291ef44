#include "vx8importer/product/kiosk_v2/conversions.h"

#include <string>

#include "common/document/object_id.h"
#include "commons/digestutil/sha256_hex.h"
#include "vx8importer/product/kiosk_common/backup_records.h"
#include "vx8importer/product/kiosk_v2/license_content.h"

namespace kiosk_v2 {

using document::DateTime;

namespace {

VX10License ToVX10License(const kiosk_common::VX8Kiosk& kiosk, const kiosk_common::VX8KioskLicense& terms) {
  // The text is built once and used for both the content and its digest. Changing the content
  // later would leave the digest stale, while replacing the account does not, since the account is
  // not part of the text.
  const std::string content = LicenseContentText(ToLicenseContentYaml(terms));
  VX10License license{
      .LicenseID = document::ObjectId::Generate().Hex(),
      .DeviceID = kiosk.DeploymentID,
      .AccountID = kiosk.AccountID,
      .Content = content,
      .SHA256 = digestutil::Sha256Hex(content),
      .LicenseType = "byol",
      .ExpiredAt = DateTime::FromUnixMilli(terms.Expiration),
      .Version = 1,
  };
  license.CreatedAt = DateTime::Now();
  license.UpdatedAt = DateTime::Now();
  return license;
}

// Leaves AccountID and LicenseID unset. The name serves as both device name and host name, because
// the backup record has no separate host name.
VX10QJ4 ToVX10QJ4(const kiosk_common::VX8Kiosk& kiosk) {
  return VX10QJ4{
      .DeviceID = kiosk.DeploymentID,
      .GroupID = kiosk.GroupID,
      .DeviceName = kiosk.Name,
      .HostName = kiosk.Name,
      .AgentVersion = kiosk.Version,
      .FirstSeen = DateTime::FromUnixMilli(kiosk.EnrolledAt),
      .LastSeen = DateTime::FromUnixMilli(kiosk.LastSeen),
      .LastReport = DateTime::FromUnixMilli(kiosk.LastReported),
      .PublicIP = kiosk.IP,
      .HealthStatus =
          {
              .Code = kiosk.StatusCode,
              .Messages = kiosk.StatusMessages,
              .DiskUsageMB = kiosk.HardwareInfo.DiskUsageMb,
              .DiskTotalSpaceMB = kiosk.HardwareInfo.DiskTotalSpaceMb,
          },
      .DeviceSettings = {.InheritPolicy = kiosk_common::InheritsGroupPolicy(kiosk)},
  };
}

}  // namespace

bool HasLicenseTerms(const kiosk_common::VX8KioskLicense& license) {
  return !license.DeploymentID.empty() || license.Expiration != 0 || !license.ProductName.empty() ||
         (license.LicensedEngines && !license.LicensedEngines->empty()) || !license.ProductId.empty() ||
         license.MaxDeviceCount != 0;
}

QJ4DeviceAndLicense ToVX10QJ4AndQj4License(const kiosk_common::VX8Kiosk& kiosk) {
  QJ4DeviceAndLicense converted{.Device = ToVX10QJ4(kiosk)};
  if (kiosk.License && HasLicenseTerms(*kiosk.License)) {
    converted.License = ToVX10License(kiosk, *kiosk.License);
    // Must copy the identifier from the licence just built: each conversion generates a new one,
    // so converting the same kiosk again would not yield a matching reference. Without terms the
    // device's LicenseID stays as it was.
    converted.Device.LicenseID = converted.License->LicenseID;
  }
  return converted;
}

// The status code becomes decimal text, so 0 is written as "0", and absent messages become an
// empty list.
vantor::Device ToVantorDevice(const VX10QJ4& device) {
  return vantor::Device{
      .AccountID = device.AccountID,
      .DeviceID = device.DeviceID,
      .DeviceName = device.DeviceName,
      .DeviceType = "kiosk",
      .ProductType = "KIOSK",
      .GroupID = device.GroupID,
      .Version = device.AgentVersion,
      .LocalIP = device.PublicIP,
      .LastSeen = device.LastSeen.UnixMilli(),
      .LastReport = device.LastReport.UnixMilli(),
      .HealthStatus = std::to_string(device.HealthStatus.Code),
      .LicenseID = device.LicenseID,
      .HealthStatusMessage = device.HealthStatus.Messages.value_or(std::vector<std::string>{}),
  };
}

// The backup has a single time for a group, so it fills both dates; a missing one, read as 0,
// gives 1970-01-01. The identifier is kept unchanged because converted devices refer to their
// group by it.
VX10QJ4Group ToVX10Qj4Group(const kiosk_common::VX8Group& group) {
  return VX10QJ4Group{
      .GroupId = group.ID,
      .Name = group.Name,
      .Desc = group.Description,
      .IsDefault = false,
      .UpdatedAt = DateTime::FromUnixMilli(group.LastUpdate),
      .CreatedAt = DateTime::FromUnixMilli(group.LastUpdate),
      .Version = 0,
  };
}

vantor::Group ToVantorGroup(const VX10QJ4Group& group) {
  return vantor::Group{
      .AccountID = group.AccountId,
      .GroupID = group.GroupId,
      .GroupName = group.Name,
      .IsDefault = group.IsDefault,
      .Description = group.Desc,
      .ProductType = "KIOSK",
      .PolicyID = group.PolicyId,
      .LastUpdated = group.UpdatedAt.UnixMilli(),
  };
}

}  // namespace kiosk_v2
