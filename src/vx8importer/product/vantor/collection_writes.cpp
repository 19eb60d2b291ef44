/*
 * Turns the driver's convention, a false return plus a filled `bson_error_t`, into a Status.
 * Matching no document is not a failure, so an update or delete that changes nothing still
 * succeeds.
 */
#include "vx8importer/product/vantor/collection_writes.h"

#include "common/mongodb/handles.h"

namespace vantor {

Status InsertOne(mongoc_collection_t* coll, const bson_t& document) {
  bson_error_t error;
  if (!mongoc_collection_insert_one(coll, &document, nullptr, nullptr, &error)) return Fail(mongodb::ToError(error));
  return {};
}

Status UpdateOne(mongoc_collection_t* coll, const bson_t& filter, const bson_t& update, bool upsert) {
  // The handle owns the options document, so it is released on both the failing and the successful
  // return.
  mongodb::BsonHandle opts(BCON_NEW("upsert", BCON_BOOL(upsert)));
  bson_error_t error;
  if (!mongoc_collection_update_one(coll, &filter, &update, opts.get(), nullptr, &error)) {
    return Fail(mongodb::ToError(error));
  }
  return {};
}

Status DeleteMany(mongoc_collection_t* coll, const bson_t& filter) {
  bson_error_t error;
  if (!mongoc_collection_delete_many(coll, &filter, nullptr, nullptr, &error)) return Fail(mongodb::ToError(error));
  return {};
}

}  // namespace vantor
