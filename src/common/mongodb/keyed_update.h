#pragma once

// Updates of one stored record by its own keys: the record's filter keys pick
// the document, and a `$set` of its update keys is written into it, both key
// lists constant and declared by the repository (document/key_list.h).
//
//   static constexpr auto kByID = document::Keys<Policy>("_id");
//   static constexpr auto kSet = document::Keys<Policy>("_id", "name", "settings");
//   Status written = mongodb::UpdateByKeys(coll_.get(), policy, kByID, kSet, mongodb::IfNoMatch::kInsert);
//
// or, with the documents built ahead of the update's turn:
//
//   mongodb::EncodedUpdate encoded = mongodb::EncodeUpdate(policy, kByID, kSet);
//   ...
//   Status written = mongodb::SendUpdate(coll_.get(), encoded, mongodb::IfNoMatch::kInsert);
//
// A key list that fails to encode is returned as the encoder's error and
// nothing is sent; otherwise the store's error comes back unchanged.

#include <mongoc/mongoc.h>

#include <cstddef>
#include <utility>

#include "common/document/codec.h"
#include "common/document/key_list.h"
#include "common/mongodb/collection_ops.h"
#include "errors/error.h"

namespace mongodb {

// What an update does when no document matches its filter.
enum class IfNoMatch {
  kWriteNothing,  // and succeed
  kInsert,        // a new document, from the filter's equalities and the `$set`
};

// The filter and `$set` of a keyed update, built ahead of their sending:
// building them needs no store, so it can be done on another thread while
// earlier calls wait on the store. Holds the encoder's error when the record
// could not be encoded, and sending it then sends nothing.
struct KeyedUpdate {
  document::Bson filter;
  document::Bson update;
};
using EncodedUpdate = Result<KeyedUpdate>;

template <document::Record R, std::size_t F, std::size_t S>
EncodedUpdate EncodeUpdate(const R& record, const document::KeyList<R, F>& filter,
                           const document::KeyList<R, S>& set) {
  Result<document::Bson> where = document::EncodeKeys(record, filter);
  if (!where) return Fail(where.error());
  Result<document::Bson> update = document::SetUpdate(record, set);
  if (!update) return Fail(update.error());
  return KeyedUpdate{std::move(*where), std::move(*update)};
}

// Writes the encoded `$set` into the first document its filter picks.
Status SendUpdate(mongoc_collection_t* collection, const EncodedUpdate& encoded, IfNoMatch if_no_match);

// The same, then the document the filter picks read back whole as an `R`:
// the record as stored, with what the store added (its `_id`) and the keys
// the update left alone. ErrNoDocuments when the read finds nothing.
template <document::Record R>
Result<R> SendUpdateAndRead(mongoc_collection_t* collection, const EncodedUpdate& encoded, IfNoMatch if_no_match) {
  if (Status written = SendUpdate(collection, encoded, if_no_match); !written) return Fail(written.error());
  return FindExisting<R>(collection, *encoded->filter);
}

// The same update and read, for a caller that needs only to know that the
// document is there: it is not read into a record. ErrNoDocuments when the
// read finds nothing.
Status SendUpdateAndFind(mongoc_collection_t* collection, const EncodedUpdate& encoded, IfNoMatch if_no_match);

// Writes the `set` keys of `record` into the first document whose `filter`
// keys equal the record's.
template <document::Record R, std::size_t F, std::size_t S>
Status UpdateByKeys(mongoc_collection_t* collection, const R& record, const document::KeyList<R, F>& filter,
                    const document::KeyList<R, S>& set, IfNoMatch if_no_match) {
  return SendUpdate(collection, EncodeUpdate(record, filter, set), if_no_match);
}

}  // namespace mongodb
