#include "vx8importer/product/scanning/collection_access.h"

#include <string>

#include "common/mongodb/handles.h"
#include "vx8importer/product/scanning/errors.h"
#include "vx8importer/product/vantor/collection_writes.h"

namespace scanning {

mongodb::CollectionHandle CollectionOf(const mongodb::Client& client, std::string_view database,
                                       std::string_view collection) {
  if (client.get() == nullptr) return {};
  return client.Collection(std::string(database), std::string(collection));
}

Status Upsert(mongoc_collection_t* coll, const Result<document::Bson>& filter,
              const Result<document::Bson>& update) {
  if (!filter) return Fail(filter.error());
  if (!update) return Fail(update.error());
  return vantor::UpdateOne(coll, **filter, **update, /*upsert=*/true);
}

Result<document::Bson> FindOneDocument(mongoc_collection_t* coll, const bson_t& filter) {
  mongodb::BsonHandle opts(BCON_NEW("limit", BCON_INT64(1)));
  mongodb::CursorHandle cursor(mongoc_collection_find_with_opts(coll, &filter, opts.get(), nullptr));
  const bson_t* doc = nullptr;
  if (mongoc_cursor_next(cursor.get(), &doc)) return document::Bson(bson_copy(doc));
  bson_error_t error;
  if (mongoc_cursor_error(cursor.get(), &error)) return Fail(mongodb::ToError(error));
  return Fail(ErrNoDocuments);
}

}  // namespace scanning
