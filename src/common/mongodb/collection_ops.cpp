#include "common/mongodb/collection_ops.h"

#include <algorithm>
#include <vector>

#include "common/mongodb/handles.h"

namespace mongodb {

namespace {

// A find of the first document that matches `filter`. One document in one
// batch: the cursor needs no second round trip and leaves nothing open on
// the server.
CursorHandle FindFirst(mongoc_collection_t* collection, const bson_t& filter) {
  static const bson_t* const kFirstOnly = BCON_NEW("limit", BCON_INT64(1), "singleBatch", BCON_BOOL(true));
  return CursorHandle(mongoc_collection_find_with_opts(collection, &filter, kFirstOnly, nullptr));
}

// Moves to the cursor's next document, in `doc` while the cursor lives;
// false at the cursor's end.
Result<bool> NextDocument(const CursorHandle& cursor, const bson_t*& doc) {
  if (mongoc_cursor_next(cursor.get(), &doc)) return true;
  bson_error_t error;
  if (mongoc_cursor_error(cursor.get(), &error)) return Fail(ToError(error));
  return false;
}

}  // namespace

Result<std::optional<document::Bson>> FindOneDocument(mongoc_collection_t* collection, const bson_t& filter) {
  const CursorHandle cursor = FindFirst(collection, filter);
  const bson_t* doc = nullptr;
  Result<bool> found = NextDocument(cursor, doc);
  if (!found) return Fail(found.error());
  if (!*found) return std::optional<document::Bson>();
  return std::optional<document::Bson>(document::Bson(bson_copy(doc)));
}

Result<std::uint64_t> VisitDocuments(mongoc_collection_t* collection, const bson_t& filter, std::uint64_t limit,
                                     const DocumentVisitor& visit) {
  bson_t opts = BSON_INITIALIZER;
  BSON_APPEND_INT64(&opts, "limit", static_cast<std::int64_t>(std::max<std::uint64_t>(limit, 1)));
  const CursorHandle cursor(mongoc_collection_find_with_opts(collection, &filter, &opts, nullptr));
  bson_destroy(&opts);
  std::uint64_t visited = 0;
  const bson_t* doc = nullptr;
  for (;;) {
    Result<bool> next = NextDocument(cursor, doc);
    if (!next) return Fail(next.error());
    if (!*next) return visited;
    ++visited;
    visit(*doc);
  }
}

Result<bool> AnyMatch(mongoc_collection_t* collection, const bson_t& filter) {
  const CursorHandle cursor = FindFirst(collection, filter);
  const bson_t* doc = nullptr;
  return NextDocument(cursor, doc);
}

Status InsertOne(mongoc_collection_t* collection, const bson_t& document) {
  bson_error_t error;
  if (!mongoc_collection_insert_one(collection, &document, nullptr, nullptr, &error)) return Fail(ToError(error));
  return {};
}

Status InsertMany(mongoc_collection_t* collection, std::span<const document::Bson> documents) {
  // The driver refuses an empty list; an empty list has nothing to store.
  if (documents.empty()) return {};
  // The server alone judges the documents. The driver's own check (empty
  // keys, which the server accepts) would refuse the whole list before
  // sending it, while a refusal by the server keeps the documents ahead of
  // the refused one.
  static const bson_t* const kOrdered = BCON_NEW("ordered", BCON_BOOL(true), "validate", BCON_BOOL(false));
// bson_t's alignment attribute plays no part in a pointer's type.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-attributes"
  std::vector<const bson_t*> list;
#pragma GCC diagnostic pop
  list.reserve(documents.size());
  for (const document::Bson& doc : documents) list.push_back(doc.get());
  bson_error_t error;
  if (!mongoc_collection_insert_many(collection, list.data(), list.size(), kOrdered, nullptr, &error)) {
    return Fail(ToError(error));
  }
  return {};
}

Status SendInsertMany(mongoc_collection_t* collection, const EncodedDocuments& documents) {
  if (!documents) return Fail(documents.error());
  return InsertMany(collection, std::span<const document::Bson>(*documents));
}

Status UpdateOne(mongoc_collection_t* collection, const bson_t& filter, const bson_t& update, bool upsert) {
  static const bson_t* const kUpsert = BCON_NEW("upsert", BCON_BOOL(true));
  static const bson_t* const kNoUpsert = BCON_NEW("upsert", BCON_BOOL(false));
  bson_error_t error;
  if (!mongoc_collection_update_one(collection, &filter, &update, upsert ? kUpsert : kNoUpsert, nullptr, &error)) {
    return Fail(ToError(error));
  }
  return {};
}

Status DeleteMany(mongoc_collection_t* collection, const bson_t& filter) {
  bson_error_t error;
  if (!mongoc_collection_delete_many(collection, &filter, nullptr, nullptr, &error)) return Fail(ToError(error));
  return {};
}

}  // namespace mongodb
