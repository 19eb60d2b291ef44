#pragma once

// The named failure of a connection the server refused: the credentials did
// not authenticate. Carried as the cause of the store's own message, the way
// ErrUnreachable is (unreachable.h), so callers recognise it with errors::Is.

#include "errors/error.h"

namespace mongodb {

inline const errors::Error ErrAuthenticationFailed("mongo: authentication failed");

}  // namespace mongodb
