#include "stored_documents.h"

#include <array>

#include <fmt/format.h>

namespace bench {
namespace {

struct Collection {
  const char* database;
  const char* name;
  const char* assigned_key;  // a top-level ObjectId the store makes up
};
constexpr std::array<Collection, 3> kCollections = {{{"vantor_zncore", "instance", "licenseId"},
                                                     {"vantor_zncore", "license", "_id"},
                                                     {"vantor_console", "service", "_id"}}};

// `doc` with the ObjectId under `key` replaced by the text "<assigned>".
mongodb::BsonHandle MaskAssigned(const bson_t& doc, const char* key) {
  mongodb::BsonHandle masked(bson_new());
  bson_iter_t iter;
  bson_iter_init(&iter, &doc);
  while (bson_iter_next(&iter)) {
    if (BSON_ITER_IS_KEY(&iter, key) && BSON_ITER_HOLDS_OID(&iter)) {
      BSON_APPEND_UTF8(masked.get(), key, "<assigned>");
    } else {
      bson_append_iter(masked.get(), nullptr, 0, &iter);
    }
  }
  return masked;
}

}  // namespace

Result<std::vector<std::string>> StoredCoreDocuments(const mongodb::Client& client) {
  std::vector<std::string> lines;
  for (const Collection& c : kCollections) {
    mongodb::CollectionHandle collection = client.Collection(c.database, c.name);
    mongodb::BsonHandle all(bson_new());
    mongodb::CursorHandle cursor(mongoc_collection_find_with_opts(collection.get(), all.get(), nullptr, nullptr));
    const bson_t* doc = nullptr;
    while (mongoc_cursor_next(cursor.get(), &doc)) {
      mongodb::BsonHandle masked = MaskAssigned(*doc, c.assigned_key);
      char* json = bson_as_canonical_extended_json(masked.get(), nullptr);
      lines.push_back(fmt::format("{}.{} {}", c.database, c.name, json));
      bson_free(json);
    }
    bson_error_t error;
    if (mongoc_cursor_error(cursor.get(), &error)) {
      return Fail(fmt::format("read {}.{}: {}", c.database, c.name, error.message));
    }
  }
  return lines;
}

}  // namespace bench
