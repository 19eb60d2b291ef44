/*
 * Folds an encoding failure and a refused insert into one Status, so that both take the same path:
 * one error line, then the same error returned.
 */
#include "common/mongodb/logged_insert.h"

#include "common/mongodb/collection_ops.h"
#include "logger/logger.h"

namespace mongodb {

Status InsertOneLogged(mongoc_collection_t* collection, const Result<document::Bson>& document,
                       std::string_view failure_message) {
  Status inserted = document ? InsertOne(collection, **document) : Status(Fail(document.error()));
  if (!inserted) logger::Error(failure_message, {logger::Err(inserted.error())});
  return inserted;
}

}  // namespace mongodb
