#include "vx8importer/product/vantor/device_repository.h"

#include "common/document/codec.h"
#include "common/mongodb/collection_ops.h"
#include "logger/logger.h"
#include "vx8importer/product/vantor/inventory_collections.h"

namespace vantor {

DeviceRepository NewDeviceRepository(const mongodb::Client& client) {
  return DeviceRepository(client.Collection(kConsoleDatabase, kDevicesCollection));
}

Status DeviceRepository::InsertOne(const Device& device) const {
  Status inserted = [&]() -> Status {
    Result<document::Bson> doc = document::Encode(device);
    if (!doc) return Fail(doc.error());
    return mongodb::InsertOne(coll_.get(), **doc);
  }();
  if (!inserted) logger::Error("Failed to insert VX10 device document", {logger::Err(inserted.error())});
  return inserted;
}

}  // namespace vantor
