/*
 * Turns a missing client or a failed encoding into an ordinary return value, so callers can pass
 * either on without checking first.
 */
#include "vx8importer/product/scanning/collection_access.h"

#include <string>

#include "common/mongodb/collection_ops.h"

namespace scanning {

mongodb::CollectionHandle CollectionOf(const mongodb::Client& client, std::string_view database,
                                       std::string_view collection) {
  if (client.get() == nullptr) return {};
  return client.Collection(std::string(database), std::string(collection));
}

Status Upsert(mongoc_collection_t* coll, const Result<document::Bson>& filter,
              const Result<document::Bson>& update) {
  // Checked before the update, so the filter's error wins when both encodings failed.
  if (!filter) return Fail(filter.error());
  if (!update) return Fail(update.error());
  return mongodb::UpdateOne(coll, **filter, **update, /*upsert=*/true);
}

}  // namespace scanning
