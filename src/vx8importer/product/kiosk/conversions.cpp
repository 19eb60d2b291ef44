/*
 * Fills the older QJ4 device from a backup kiosk through the shared kiosk_common helpers, and maps
 * a stored one to its platform device.
 */
#include "vx8importer/product/kiosk/conversions.h"

#include "vx8importer/product/kiosk_common/backup_records.h"

namespace kiosk {

using document::DateTime;

VX10QJ4 ToVX10QJ4(const kiosk_common::VX8Kiosk& kiosk) {
  // The braces fill only the inherited head; members not assigned below keep their defaults, so
  // tags and geolocation stay unset.
  VX10QJ4 device{kiosk_common::ToKioskDeviceHead(kiosk, "kiosk", "KIOSK")};
  device.InheritPolicySettings = kiosk_common::InheritsGroupPolicy(kiosk);
  device.Status = kiosk_common::ToKioskStatus(kiosk);
  device.License = kiosk_common::ToEmbeddedLicense(kiosk);
  return device;
}

vantor::Device ToVantorDevice(const VX10QJ4& device) {
  return kiosk_common::ToVantorDeviceOfKioskLayout(device);
}

}  // namespace kiosk
