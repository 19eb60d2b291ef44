#pragma once

// The collection `license` of a scanning service's database.

#include "common/mongodb/client.h"
#include "common/mongodb/handles.h"
#include "errors/error.h"
#include "vx8importer/product/scanning/license.h"
#include "vx8importer/product/scanning/variant.h"

namespace scanning {

class LicenseRepository {
 public:
  explicit LicenseRepository(mongodb::CollectionHandle coll) : coll_(std::move(coll)) {}

  // Writes the licence under its account and instance as in use, creating
  // the document when none matches (the store gives it its `_id`), and reads
  // it back with that `_id`. Fails with the store's error, or mongodb::ErrNoDocuments
  // when the read finds nothing.
  Result<License> UpsertOne(const License& license) const;

 private:
  mongodb::CollectionHandle coll_;
};

LicenseRepository NewLicenseRepository(const mongodb::Client& client, const ServiceVariant& variant);

}  // namespace scanning
