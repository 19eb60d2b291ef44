#pragma once

// Updates of one stored record by its own keys: the record's filter keys pick
// the document, and a `$set` of its update keys is written into it, both key
// lists constant and declared by the repository (document/key_list.h).
//
//   static constexpr auto kByID = document::Keys<Policy>("_id");
//   static constexpr auto kSet = document::Keys<Policy>("_id", "name", "settings");
//   Status written = mongodb::UpdateByKeys(coll_.get(), policy, kByID, kSet, mongodb::IfNoMatch::kInsert);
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

namespace detail {

struct KeyedUpdate {
  document::Bson filter;
  document::Bson update;
};

template <document::Record R, std::size_t F, std::size_t S>
Result<KeyedUpdate> EncodeKeyedUpdate(const R& record, const document::KeyList<R, F>& filter,
                                      const document::KeyList<R, S>& set) {
  Result<document::Bson> where = document::EncodeKeys(record, filter);
  if (!where) return Fail(where.error());
  Result<document::Bson> update = document::SetUpdate(record, set);
  if (!update) return Fail(update.error());
  return KeyedUpdate{std::move(*where), std::move(*update)};
}

}  // namespace detail

// Writes the `set` keys of `record` into the first document whose `filter`
// keys equal the record's.
template <document::Record R, std::size_t F, std::size_t S>
Status UpdateByKeys(mongoc_collection_t* collection, const R& record, const document::KeyList<R, F>& filter,
                    const document::KeyList<R, S>& set, IfNoMatch if_no_match) {
  Result<detail::KeyedUpdate> encoded = detail::EncodeKeyedUpdate(record, filter, set);
  if (!encoded) return Fail(encoded.error());
  return UpdateOne(collection, *encoded->filter, *encoded->update, if_no_match == IfNoMatch::kInsert);
}

// The same update, then the document the filter picks read back whole: the
// record as stored, with what the store added (its `_id`) and the keys the
// update left alone. ErrNoDocuments when the read finds nothing.
template <document::Record R, std::size_t F, std::size_t S>
Result<R> UpdateByKeysAndRead(mongoc_collection_t* collection, const R& record,
                              const document::KeyList<R, F>& filter, const document::KeyList<R, S>& set,
                              IfNoMatch if_no_match) {
  Result<detail::KeyedUpdate> encoded = detail::EncodeKeyedUpdate(record, filter, set);
  if (!encoded) return Fail(encoded.error());
  if (Status written = UpdateOne(collection, *encoded->filter, *encoded->update, if_no_match == IfNoMatch::kInsert);
      !written) {
    return Fail(written.error());
  }
  return FindExisting<R>(collection, *encoded->filter);
}

}  // namespace mongodb
