#pragma once

// The store calls of the scanning-service repositories: the collection of a
// client that may be missing, and an upsert of documents that may have
// failed to encode.

#include <mongoc/mongoc.h>

#include <string_view>

#include "common/document/bson.h"
#include "common/mongodb/client.h"
#include "common/mongodb/handles.h"
#include "errors/error.h"

namespace scanning {

// The collection's handle, or none when there is no connected client: a
// repository built without a client holds no collection, and an importer
// holding such repositories refuses every record (ErrNoDatabase).
mongodb::CollectionHandle CollectionOf(const mongodb::Client& client, std::string_view database,
                                       std::string_view collection);

// Applies `update` to the first document matching `filter`, creating one from
// both when none matches. Either document may be a failed encoding, whose
// error is returned; otherwise the store's error, unchanged.
Status Upsert(mongoc_collection_t* coll, const Result<document::Bson>& filter,
              const Result<document::Bson>& update);

}  // namespace scanning
