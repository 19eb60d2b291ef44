#pragma once

// Inserting a record whose refusal must show in the log where it happens:
// the inventory repositories owe an error line for every document the store
// refuses, and still hand the error back so that the importer fails the
// record. Both, on purpose: the line names what was refused, the returned
// error decides what happens next.
//
//   return mongodb::InsertOneLogged(coll_.get(), device, "Failed to insert VX10 device document");

#include <mongoc/mongoc.h>

#include <string_view>

#include "common/document/bson.h"
#include "common/document/codec.h"
#include "errors/error.h"

namespace mongodb {

// Stores `document`, or logs `failure_message` at error level with the cause
// under "error" and returns the cause unchanged (an encoding failure too).
Status InsertOneLogged(mongoc_collection_t* collection, const Result<document::Bson>& document,
                       std::string_view failure_message);

// The record as a new document; the store gives it an `_id` when it has none.
template <document::Record R>
Status InsertOneLogged(mongoc_collection_t* collection, const R& record, std::string_view failure_message) {
  return InsertOneLogged(collection, document::Encode(record), failure_message);
}

}  // namespace mongodb
