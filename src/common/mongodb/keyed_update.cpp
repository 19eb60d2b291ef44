/*
 * Sends an encoded filter and `$set` to the store; one variant then asks in a separate query
 * whether a document matches the filter, because an update that matches nothing under
 * kWriteNothing still succeeds.
 */
#include "common/mongodb/keyed_update.h"

namespace mongodb {

Status SendUpdate(mongoc_collection_t* collection, const EncodedUpdate& encoded, IfNoMatch if_no_match) {
  if (!encoded) return Fail(encoded.error());
  return UpdateOne(collection, *encoded->filter, *encoded->update, if_no_match == IfNoMatch::kInsert);
}

Status SendUpdateAndFind(mongoc_collection_t* collection, const EncodedUpdate& encoded, IfNoMatch if_no_match) {
  if (Status written = SendUpdate(collection, encoded, if_no_match); !written) return Fail(written.error());
  Result<bool> found = AnyMatch(collection, *encoded->filter);
  if (!found) return Fail(found.error());
  if (!*found) return Fail(ErrNoDocuments);
  return {};
}

}  // namespace mongodb
