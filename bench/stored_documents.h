#pragma once

// What a loop left in the store, as comparable text: every document of the
// listed collections, in natural order, as canonical extended JSON (key order
// and value types visible). Values that differ from run to run whatever the
// code does (identifiers the store or a generator makes up, the clock's
// readings) are shown as "<assigned>".

#include <string>
#include <vector>

#include "common/mongodb/client.h"
#include "errors/error.h"

namespace bench {

struct StoredCollection {
  const char* database;
  const char* name;
  std::vector<const char*> assigned_keys;  // top-level keys whose values are masked
};

Result<std::vector<std::string>> StoredDocuments(const mongodb::Client& client,
                                                 const std::vector<StoredCollection>& collections);

// How many documents of the collection match `filter`.
Result<std::int64_t> CountDocuments(const mongodb::Client& client, const char* database, const char* collection,
                                    const bson_t& filter);

}  // namespace bench
