#pragma once

// The QJ5 device as both target generations store it: the document of
// `qj5s`, its conversion and its platform device. Each generation's QJ5
// model adds its own steps and group importer (see device_importer.h).

#include "common/document/key_list.h"
#include "vx8importer/product/kiosk_common/conversions.h"
#include "vx8importer/product/kiosk_common/device_importer.h"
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

struct QJ5Device {
  using Device = VX10QJ5;
  static constexpr const KioskModel& kModel = kQJ5Model;
  static constexpr const RepositoryDescription<VX10QJ5>& kRepository = kQJ5Repository;

  static DeviceRecords<VX10QJ5> Convert(const VX8Kiosk& kiosk) { return {ToVX10QJ5(kiosk)}; }
  static vantor::Device ToVantorDevice(const VX10QJ5& stored) { return kiosk_common::ToVantorDevice(stored); }
};

}  // namespace kiosk_common
