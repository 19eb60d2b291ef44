/*
 * Reads back what a benchmark loop left in MongoDB, either as lines of text or as a count. For the
 * text, each document goes from the cursor through a masking copy to JSON and is prefixed with its
 * database and collection. A driver error ends either call with a failure that names the
 * collection.
 */
#include "stored_documents.h"

#include <algorithm>
#include <string_view>

#include <fmt/format.h>

#include "common/mongodb/handles.h"

namespace bench {
namespace {

// `doc` with the values under `keys` replaced by the text "<assigned>".
mongodb::BsonHandle MaskAssigned(const bson_t& doc, const std::vector<const char*>& keys) {
  // Builds a new document because the cursor's is read-only. Fields are appended in their original
  // order, so {"_id": 7, "name": "a"} with `_id` assigned becomes {"_id": "<assigned>", "name":
  // "a"}.
  mongodb::BsonHandle masked(bson_new());
  bson_iter_t iter;
  bson_iter_init(&iter, &doc);
  while (bson_iter_next(&iter)) {
    const std::string_view key = bson_iter_key(&iter);
    if (std::ranges::any_of(keys, [&](const char* assigned) { return key == assigned; })) {
      BSON_APPEND_UTF8(masked.get(), bson_iter_key(&iter), "<assigned>");
    } else {
      // A null key makes libbson reuse the iterator's own key; the value keeps its BSON type.
      bson_append_iter(masked.get(), nullptr, 0, &iter);
    }
  }
  return masked;
}

}  // namespace

Result<std::vector<std::string>> StoredDocuments(const mongodb::Client& client,
                                                 const std::vector<StoredCollection>& collections) {
  std::vector<std::string> lines;
  for (const StoredCollection& c : collections) {
    mongodb::CollectionHandle collection = client.Collection(c.database, c.name);
    mongodb::BsonHandle all(bson_new());
    mongodb::CursorHandle cursor(mongoc_collection_find_with_opts(collection.get(), all.get(), nullptr, nullptr));
    const bson_t* doc = nullptr;
    // `doc` belongs to the cursor and is valid only until the next step, so it is turned into text
    // within the iteration.
    while (mongoc_cursor_next(cursor.get(), &doc)) {
      mongodb::BsonHandle masked = MaskAssigned(*doc, c.assigned_keys);
      char* json = bson_as_canonical_extended_json(masked.get(), nullptr);
      lines.push_back(fmt::format("{}.{} {}", c.database, c.name, json));
      bson_free(json);
    }
    // The loop ends the same way after the last document and after an error, so only this check
    // tells a full listing from a broken one.
    bson_error_t error;
    if (mongoc_cursor_error(cursor.get(), &error)) {
      return Fail(fmt::format("read {}.{}: {}", c.database, c.name, error.message));
    }
  }
  return lines;
}

Result<std::int64_t> CountDocuments(const mongodb::Client& client, const char* database, const char* collection,
                                    const bson_t& filter) {
  mongodb::CollectionHandle handle = client.Collection(database, collection);
  bson_error_t error;
  const std::int64_t n = mongoc_collection_count_documents(handle.get(), &filter, nullptr, nullptr, nullptr, &error);
  // The driver returns -1 on failure and only then fills `error`; 0 is a valid count.
  if (n < 0) return Fail(fmt::format("count {}.{}: {}", database, collection, error.message));
  return n;
}

}  // namespace bench
