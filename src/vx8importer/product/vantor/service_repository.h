#pragma once

// Writes scanning-service instances into the platform-wide inventory.

#include "common/mongodb/client.h"
#include "common/mongodb/handles.h"
#include "common/mongodb/keyed_update.h"
#include "errors/error.h"
#include "vx8importer/product/vantor/service.h"

namespace vantor {

class ServiceRepository {
 public:
  explicit ServiceRepository(mongodb::CollectionHandle coll) : coll_(std::move(coll)) {}

  // Writes the service under its account and `serviceID`, creating it when
  // missing. Only the fifteen imported keys are set: a stored service keeps
  // its `_id`, `serviceType`, `username`, `location` and `tags`. The store's
  // error is returned unchanged; nothing is logged.
  // Its documents are built ahead by Encode, which needs no store.
  static mongodb::EncodedUpdate Encode(const Service& service);
  Status UpsertOne(const mongodb::EncodedUpdate& encoded) const;

 private:
  mongodb::CollectionHandle coll_;
};

// The repository of "service" in "vantor_console".
ServiceRepository NewServiceRepository(const mongodb::Client& client);

}  // namespace vantor
