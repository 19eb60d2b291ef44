/*
 * Binds the device repository to its collection and passes already encoded documents to the logged
 * insert.
 */
#include "vx8importer/product/vantor/device_repository.h"

#include "common/mongodb/logged_insert.h"
#include "vx8importer/product/vantor/inventory_collections.h"

namespace vantor {

DeviceRepository NewDeviceRepository(const mongodb::Client& client) {
  return DeviceRepository(client.Collection(kConsoleDatabase, kDevicesCollection));
}

// `document` may hold an encoding error; it is handed on unopened, not checked here.
Status DeviceRepository::InsertOne(const Result<document::Bson>& document) const {
  return mongodb::InsertOneLogged(coll_.get(), document, "Failed to insert VX10 device document");
}

}  // namespace vantor
