#include "vx8importer/product/kiosk_v2/device_models.h"

#include <utility>

#include "common/document/codec.h"

namespace kiosk_v2 {

kiosk_common::ConvertedDevice<VX10QJ4> ConvertQJ4(const kiosk_common::VX8Kiosk& kiosk,
                                                  std::string_view root_account_id) {
  QJ4DeviceAndLicense converted = ToVX10QJ4AndQj4License(kiosk);
  kiosk_common::ConvertedDevice<VX10QJ4> device{.device = std::move(converted.Device), .license = std::nullopt};
  if (converted.License) {
    converted.License->AccountID = std::string(root_account_id);
    device.license = document::Encode(*converted.License);
  }
  return device;
}

}  // namespace kiosk_v2
