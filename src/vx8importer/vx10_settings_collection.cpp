/*
 * Wraps two driver calls so that driver errors come back as Result or Status, while finding no
 * document is a normal, empty result.
 */
#include "vx8importer/vx10_settings_collection.h"

#include "common/mongodb/handles.h"

namespace vx8importer {

Result<std::optional<document::Bson>> FindOneDocument(mongoc_collection_t* collection, const bson_t& filter) {
  // One document in one batch: the cursor needs no second round trip and
  // leaves nothing open on the server.
  mongodb::BsonHandle opts(BCON_NEW("limit", BCON_INT64(1), "singleBatch", BCON_BOOL(true)));
  mongodb::CursorHandle cursor(mongoc_collection_find_with_opts(collection, &filter, opts.get(), nullptr));
  const bson_t* doc = nullptr;
  // The cursor owns `doc` and frees it when destroyed, so the caller gets a copy.
  if (mongoc_cursor_next(cursor.get(), &doc)) return std::optional<document::Bson>(document::Bson(bson_copy(doc)));
  bson_error_t error;
  // mongoc_cursor_next returns false both at the end and on failure; this call tells them apart.
  if (mongoc_cursor_error(cursor.get(), &error)) return Fail(mongodb::ToError(error));
  return std::optional<document::Bson>();
}

Status UpdateOne(mongoc_collection_t* collection, const bson_t& filter, const bson_t& update, bool upsert) {
  mongodb::BsonHandle opts(BCON_NEW("upsert", BCON_BOOL(upsert)));
  bson_error_t error;
  // Matching no document is still success: the reply with the counts is not requested.
  if (!mongoc_collection_update_one(collection, &filter, &update, opts.get(), nullptr, &error)) {
    return Fail(mongodb::ToError(error));
  }
  return {};
}

}  // namespace vx8importer
