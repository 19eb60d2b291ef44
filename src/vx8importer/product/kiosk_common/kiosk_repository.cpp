#include "vx8importer/product/kiosk_common/kiosk_repository.h"

#include "common/mongodb/collection_ops.h"
#include "logger/logger.h"

namespace kiosk_common::detail {

bool Existed(mongoc_collection_t* collection, const Result<document::Bson>& filter, std::string_view lookup_failed) {
  const Result<bool> matches = filter ? mongodb::AnyMatch(collection, **filter) : Result<bool>(Fail(filter.error()));
  if (!matches) {
    logger::Error(lookup_failed, {logger::Err(matches.error())});
    return false;
  }
  return *matches;
}

}  // namespace kiosk_common::detail
