#pragma once

// The store calls of the scanning-service repositories: an update with
// upsert, and the read-back of the document just written.

#include <mongoc/mongoc.h>

#include <string_view>

#include "common/document/bson.h"
#include "common/document/codec.h"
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

// The first document matching `filter`; ErrNoDocuments when none does.
Result<document::Bson> FindOneDocument(mongoc_collection_t* coll, const bson_t& filter);

// The same, read as a fresh record.
template <document::Record R>
Result<R> FindOne(mongoc_collection_t* coll, const bson_t& filter) {
  Result<document::Bson> found = FindOneDocument(coll, filter);
  if (!found) return Fail(found.error());
  return document::Decode<R>(**found);
}

}  // namespace scanning
