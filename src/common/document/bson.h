#pragma once

// An owned BSON document, as the codec hands it out; pass .get() to the driver.

#include <bson/bson.h>

#include <memory>
#include <string>
#include <string_view>

#include "errors/error.h"

namespace document {

struct BsonDeleter {
  void operator()(bson_t* doc) const noexcept { bson_destroy(doc); }
};

// bson_t's alignment attribute plays no part in a pointer's type.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-attributes"
using Bson = std::unique_ptr<bson_t, BsonDeleter>;
#pragma GCC diagnostic pop

inline Bson NewBson() { return Bson(bson_new()); }

// The document in MongoDB canonical extended JSON, which spells out every
// value's type ({"$numberInt": "5"}, {"$date": ...}); keys in stored order.
std::string ToCanonicalJson(const bson_t& doc);

// Parses extended JSON (canonical or relaxed) into a document.
Result<Bson> FromExtendedJson(std::string_view json);

}  // namespace document
