#pragma once

// What a loop left in the store, as comparable text: every document of the
// collections an instance import writes, in natural order, as canonical
// extended JSON (key order and value types visible). Identifiers that the
// store assigns itself differ from run to run and are shown as "<assigned>".

#include <string>
#include <vector>

#include "common/mongodb/client.h"
#include "errors/error.h"

namespace bench {

Result<std::vector<std::string>> StoredCoreDocuments(const mongodb::Client& client);

}  // namespace bench
