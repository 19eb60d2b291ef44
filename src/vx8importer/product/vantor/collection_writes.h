#pragma once

// The three writes the inventory repositories make, over a collection handle
// of the connected client. Failures are the store's errors, unchanged.

#include <mongoc/mongoc.h>

#include "errors/error.h"

namespace vantor {

// Inserts one document; the driver adds a fresh `_id` in front when it has none.
Status InsertOne(mongoc_collection_t* coll, const bson_t& document);

// Updates the first document matching `filter`; with `upsert`, creates one
// from the filter and the update when none matches.
Status UpdateOne(mongoc_collection_t* coll, const bson_t& filter, const bson_t& update, bool upsert);

// Deletes every document matching `filter`.
Status DeleteMany(mongoc_collection_t* coll, const bson_t& filter);

}  // namespace vantor
