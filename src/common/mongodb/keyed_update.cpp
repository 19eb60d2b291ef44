#include "common/mongodb/keyed_update.h"

#include <optional>

namespace mongodb {

Status SendUpdate(mongoc_collection_t* collection, const EncodedUpdate& encoded, IfNoMatch if_no_match) {
  if (!encoded) return Fail(encoded.error());
  return UpdateOne(collection, *encoded->filter, *encoded->update, if_no_match == IfNoMatch::kInsert);
}

Status SendUpdateAndFind(mongoc_collection_t* collection, const EncodedUpdate& encoded, IfNoMatch if_no_match) {
  if (Status written = SendUpdate(collection, encoded, if_no_match); !written) return Fail(written.error());
  Result<std::optional<document::Bson>> found = FindOneDocument(collection, *encoded->filter);
  if (!found) return Fail(found.error());
  if (!found->has_value()) return Fail(ErrNoDocuments);
  return {};
}

}  // namespace mongodb
