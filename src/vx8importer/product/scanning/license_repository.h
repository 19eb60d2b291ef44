#pragma once

// The collection `license` of a scanning service's database.

#include "common/mongodb/client.h"
#include "common/mongodb/handles.h"
#include "common/mongodb/keyed_update.h"
#include "errors/error.h"
#include "vx8importer/product/scanning/license.h"
#include "vx8importer/product/scanning/variant.h"

namespace scanning {

class LicenseRepository {
 public:
  explicit LicenseRepository(mongodb::CollectionHandle coll) : coll_(std::move(coll)) {}

  // The write of a licence under its account and instance as in use, built
  // ahead of its turn: it needs no store.
  static mongodb::EncodedUpdate Encode(const License& license);
  // Writes the encoded licence, creating the document when none matches (the
  // store gives it its `_id`), and reads it back with that `_id`. Fails with
  // the encoder's or the store's error, or mongodb::ErrNoDocuments when the
  // read finds nothing.
  Result<License> UpsertOne(const mongodb::EncodedUpdate& encoded) const;

 private:
  mongodb::CollectionHandle coll_;
};

LicenseRepository NewLicenseRepository(const mongodb::Client& client, const ServiceVariant& variant);

}  // namespace scanning
