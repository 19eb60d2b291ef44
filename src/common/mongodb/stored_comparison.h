#pragma once

// How a stored document compares with what a write would put into it: the
// document its filter picks is read and its keys compared by name
// (document/bson_comparison.h). Reads only; the caller decides what a
// difference means.
//
//   mongodb::EncodedUpdate update = mongodb::EncodeUpdate(policy, kByID, kSet);
//   Result<mongodb::StoredComparison> compared = mongodb::CompareUpdate(coll_.get(), update);

#include <mongoc/mongoc.h>

#include <string>
#include <vector>

#include "common/mongodb/keyed_update.h"
#include "errors/error.h"

namespace mongodb {

struct StoredComparison {
  std::string collection;  // the collection's name
  std::string identity;    // the filter's keys and values (document::FilterText)
  bool found = false;
  std::vector<std::string> differing_keys;  // when found; empty when equal

  bool equal() const { return found && differing_keys.empty(); }
};

// The keys the `$set` of `update` writes, as a document in `keys` that reads
// `update`'s bytes (valid while `update` is). False when `update` has no
// `$set` document.
bool SetKeys(const bson_t& update, bson_t& keys);

// The first document the update's filter picks, compared on the keys of its
// `$set`. An update that could not be encoded fails with the encoder's
// error; a failed read with the store's.
Result<StoredComparison> CompareUpdate(mongoc_collection_t* collection, const EncodedUpdate& encoded);
// The same for an update built elsewhere: `update` holds a `$set`.
Result<StoredComparison> CompareSet(mongoc_collection_t* collection, const bson_t& filter, const bson_t& update);

// The first document `filter` picks, compared on every key of `document`
// (an inserted document, with the keys the store or the tool assigns left
// out by the caller).
Result<StoredComparison> CompareDocument(mongoc_collection_t* collection, const bson_t& filter,
                                         const bson_t& document);

}  // namespace mongodb
