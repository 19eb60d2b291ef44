#pragma once

// The pieces every bare loop builds its documents from, straight through
// libbson, and the one read it sends that the repositories' driver calls
// (common/mongodb/collection_ops.h, which the bare loops send their writes
// with) do not offer: the floor the importers' own encoders and repositories
// are measured against.

#include <mongoc/mongoc.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"

namespace bench {

void AppendText(bson_t* doc, const char* key, std::string_view value);
void AppendTexts(bson_t* doc, const char* key, const std::vector<std::string>& values);
// A whole number as the importers write an "int": 32 bits when it fits.
void AppendInt(bson_t* doc, const char* key, std::int64_t value);
// 24 hex digits as an ObjectId.
void AppendOid(bson_t* doc, const char* key, const std::string& hex);

// A find of the first document matching `filter` (one document, one batch),
// as the repositories send it, reading the reply in place rather than copying
// the document out. `found` tells whether there was one; `id`, when given,
// receives its ObjectId `_id`.
Status FindFirst(mongoc_collection_t* collection, const bson_t* filter, bool& found, bson_oid_t* id = nullptr);

}  // namespace bench
