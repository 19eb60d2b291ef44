#pragma once

// Writes kiosk devices into the platform-wide inventory.

#include "common/mongodb/client.h"
#include "common/mongodb/handles.h"
#include "errors/error.h"
#include "vx8importer/product/vantor/device.h"

namespace vantor {

class DeviceRepository {
 public:
  explicit DeviceRepository(mongodb::CollectionHandle coll) : coll_(std::move(coll)) {}

  // Inserts the device as a new document, without looking for an existing
  // one. A refusal is logged ("Failed to insert VX10 device document") and
  // returned unchanged.
  Status InsertOne(const Device& device) const;

 private:
  mongodb::CollectionHandle coll_;
};

// The repository of "devices" in "vantor_console".
DeviceRepository NewDeviceRepository(const mongodb::Client& client);

}  // namespace vantor
