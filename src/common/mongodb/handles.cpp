#include "common/mongodb/handles.h"

#include "common/mongodb/refused.h"
#include "common/mongodb/unreachable.h"

namespace mongodb {
namespace {

// No server could be selected (none answered within the selection time), or
// the connection to the selected one failed or broke mid-call.
bool IsConnectionFailure(const bson_error_t& error) {
  if (error.domain == MONGOC_ERROR_STREAM) return true;
  return error.domain == MONGOC_ERROR_SERVER_SELECTION && error.code == MONGOC_ERROR_SERVER_SELECTION_FAILURE;
}

}  // namespace

errors::Error ToError(const bson_error_t& error) {
  if (IsConnectionFailure(error)) return errors::Error::WithCause(error.message, ErrUnreachable);
  if (error.domain == MONGOC_ERROR_CLIENT && error.code == MONGOC_ERROR_CLIENT_AUTHENTICATE) {
    return errors::Error::WithCause(error.message, ErrAuthenticationFailed);
  }
  return errors::Error(error.message);
}

}  // namespace mongodb
