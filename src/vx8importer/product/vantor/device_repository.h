#pragma once

// Writes kiosk devices into the platform-wide inventory.

#include "common/document/bson.h"
#include "common/mongodb/client.h"
#include "common/mongodb/handles.h"
#include "errors/error.h"
#include "vx8importer/product/vantor/device.h"

namespace vantor {

class DeviceRepository {
 public:
  explicit DeviceRepository(mongodb::CollectionHandle coll) : coll_(std::move(coll)) {}

  // Inserts the device as a new document, without looking for an existing
  // one. A refusal is both logged ("Failed to insert VX10 device document"),
  // the inventory's record of what was refused, and returned unchanged, for
  // the importer to fail the record (common/mongodb/logged_insert.h).
  // The device's document is built ahead by document::Encode: building needs
  // no store.
  Status InsertOne(const Result<document::Bson>& document) const;

 private:
  mongodb::CollectionHandle coll_;
};

// The repository of "devices" in "vantor_console".
DeviceRepository NewDeviceRepository(const mongodb::Client& client);

}  // namespace vantor
