#pragma once

// The QJ5 device as both target generations store it: the document of
// `qj5s`, its conversion and its platform device. Each generation's QJ5
// form adds its own steps and group routes (QJ5DeviceForm).

#include "common/document/key_list.h"
#include "vx8importer/product/kiosk_common/conversions.h"
#include "vx8importer/product/kiosk_common/device_model.h"
#include "vx8importer/product/kiosk_common/kiosk_repository.h"
#include "vx8importer/product/kiosk_common/vx10_qj5.h"

namespace kiosk_common {

inline constexpr RepositoryDescription<VX10QJ5> kQJ5Repository{
    .collection = "qj5s",
    .identity = document::Keys<VX10QJ5>("account_id", "device_id"),
    .lookup_failed = "Error checking QJ5Repository for document",
    .insert_failed = "Failed to insert QJ5 document",
};

inline ConvertedDevice<VX10QJ5> ConvertQJ5(const VX8Kiosk& kiosk, std::string_view /*root_account_id*/) {
  return {.device = ToVX10QJ5(kiosk), .license = std::nullopt};
}

// The QJ5 form of a generation: a policy of the device's own, no licence
// document.
constexpr DeviceForm<VX10QJ5> QJ5DeviceForm(WhenPresent when_present,
                                            std::span<const GroupRoute> group_routes) {
  return {
      .model = kQJ5Model,
      .policy = DevicePolicy::kInstancePolicy,
      .when_present = when_present,
      .repository = kQJ5Repository,
      .convert = &ConvertQJ5,
      .to_vantor_device = static_cast<vantor::Device (*)(const VX10QJ5&)>(&ToVantorDevice),
      .group_routes = group_routes,
      .license = std::nullopt,
  };
}

}  // namespace kiosk_common
