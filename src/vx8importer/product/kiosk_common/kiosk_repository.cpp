/*
 * Answers whether a filter matches a stored document; a filter that could not be built and a query
 * that failed both end as one logged error and false.
 */
#include "vx8importer/product/kiosk_common/kiosk_repository.h"

#include "common/mongodb/collection_ops.h"
#include "logger/logger.h"

namespace kiosk_common::detail {
namespace {

Result<bool> Matches(mongoc_collection_t* collection, const Result<document::Bson>& filter) {
  if (!filter) return Fail(filter.error());
  return mongodb::AnyMatch(collection, **filter);
}

}  // namespace

bool Existed(mongoc_collection_t* collection, const Result<document::Bson>& filter, std::string_view lookup_failed) {
  Result<bool> matches = Matches(collection, filter);
  if (!matches) {
    logger::Error(lookup_failed, {logger::Err(matches.error())});
    // Callers cannot tell this from a missing document, so outside a preview they go on to insert.
    return false;
  }
  return *matches;
}

}  // namespace kiosk_common::detail
