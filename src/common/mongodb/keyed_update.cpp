#include "common/mongodb/keyed_update.h"

namespace mongodb {

Status SendUpdate(mongoc_collection_t* collection, const EncodedUpdate& encoded, IfNoMatch if_no_match) {
  if (!encoded) return Fail(encoded.error());
  return UpdateOne(collection, *encoded->filter, *encoded->update, if_no_match == IfNoMatch::kInsert);
}

}  // namespace mongodb
