#pragma once

// Owners of libmongoc and libbson handles, so a repository that calls the
// driver directly never leaks one on an early return:
//   mongodb::BsonHandle filter(bson_new());
//   mongodb::CursorHandle cursor(mongoc_collection_find_with_opts(...));

#include <mongoc/mongoc.h>

#include <memory>

#include "errors/error.h"

namespace mongodb {

struct HandleDeleter {
  void operator()(mongoc_client_t* handle) const noexcept { mongoc_client_destroy(handle); }
  void operator()(mongoc_collection_t* handle) const noexcept { mongoc_collection_destroy(handle); }
  void operator()(mongoc_cursor_t* handle) const noexcept { mongoc_cursor_destroy(handle); }
  void operator()(mongoc_uri_t* handle) const noexcept { mongoc_uri_destroy(handle); }
  void operator()(mongoc_read_prefs_t* handle) const noexcept { mongoc_read_prefs_destroy(handle); }
  void operator()(mongoc_read_concern_t* handle) const noexcept { mongoc_read_concern_destroy(handle); }
  void operator()(mongoc_write_concern_t* handle) const noexcept { mongoc_write_concern_destroy(handle); }
  void operator()(mongoc_server_api_t* handle) const noexcept { mongoc_server_api_destroy(handle); }
  void operator()(bson_t* handle) const noexcept { bson_destroy(handle); }
};

using ClientHandle = std::unique_ptr<mongoc_client_t, HandleDeleter>;
using CollectionHandle = std::unique_ptr<mongoc_collection_t, HandleDeleter>;
using CursorHandle = std::unique_ptr<mongoc_cursor_t, HandleDeleter>;
using UriHandle = std::unique_ptr<mongoc_uri_t, HandleDeleter>;
using ReadPrefsHandle = std::unique_ptr<mongoc_read_prefs_t, HandleDeleter>;
using ReadConcernHandle = std::unique_ptr<mongoc_read_concern_t, HandleDeleter>;
using WriteConcernHandle = std::unique_ptr<mongoc_write_concern_t, HandleDeleter>;
using ServerApiHandle = std::unique_ptr<mongoc_server_api_t, HandleDeleter>;
// For documents made with bson_new(); a stack bson_t keeps bson_destroy.
// bson_t's alignment attribute plays no part in a pointer's type.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-attributes"
using BsonHandle = std::unique_ptr<bson_t, HandleDeleter>;
#pragma GCC diagnostic pop

// The driver's error as this program's error value: its message, unchanged.
// A connection-level failure carries ErrUnreachable (unreachable.h) as its
// cause, refused credentials ErrAuthenticationFailed (refused.h).
errors::Error ToError(const bson_error_t& error);

}  // namespace mongodb
