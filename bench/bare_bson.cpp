/*
 * Appends typed fields to a caller's BSON document and runs a find limited to one document. The
 * append helpers write into the document they are given, which stays the caller's, and the list
 * helper reuses the text helper for its elements. The find reports a missing document through
 * `found` with a success status and keeps the failure status for real errors.
 */
#include "bare_bson.h"

#include "common/mongodb/handles.h"

namespace bench {

void AppendText(bson_t* doc, const char* key, std::string_view value) {
  bson_append_utf8(doc, key, -1, value.data(), static_cast<int>(value.size()));
}

void AppendTexts(bson_t* doc, const char* key, const std::vector<std::string>& values) {
  // `array` is built inside `doc`'s own buffer, so `doc` takes no other append until the matching
  // end call. Elements are keyed by index: two values go under "0" and "1".
  bson_t array;
  bson_append_array_begin(doc, key, -1, &array);
  for (std::size_t i = 0; i < values.size(); ++i) AppendText(&array, std::to_string(i).c_str(), values[i]);
  bson_append_array_end(doc, &array);
}

void AppendInt(bson_t* doc, const char* key, std::int64_t value) {
  if (value >= INT32_MIN && value <= INT32_MAX) {
    BSON_APPEND_INT32(doc, key, static_cast<std::int32_t>(value));
  } else {
    BSON_APPEND_INT64(doc, key, value);
  }
}

void AppendOid(bson_t* doc, const char* key, const std::string& hex) {
  bson_oid_t oid;
  bson_oid_init_from_string(&oid, hex.c_str());
  BSON_APPEND_OID(doc, key, &oid);
}

Status FindFirst(mongoc_collection_t* collection, const bson_t* filter, bool& found, bson_oid_t* id) {
  static const bson_t* const kFirstOnly = BCON_NEW("limit", BCON_INT64(1), "singleBatch", BCON_BOOL(true));
  mongodb::CursorHandle cursor(mongoc_collection_find_with_opts(collection, filter, kFirstOnly, nullptr));
  // Points into memory the cursor owns, so the `_id` has to be copied out before the handle goes
  // out of scope.
  const bson_t* doc = nullptr;
  found = mongoc_cursor_next(cursor.get(), &doc);
  // A false result means either no match or an error, and asking the cursor is what tells them
  // apart.
  if (!found) {
    bson_error_t error;
    if (mongoc_cursor_error(cursor.get(), &error)) return Fail(mongodb::ToError(error));
    return {};
  }
  if (id) {
    bson_iter_t iter;
    if (!bson_iter_init_find(&iter, doc, "_id") || !BSON_ITER_HOLDS_OID(&iter)) {
      return Fail("find: the document has no ObjectId _id");
    }
    bson_oid_copy(bson_iter_oid(&iter), id);
  }
  return {};
}

}  // namespace bench
