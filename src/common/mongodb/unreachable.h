#pragma once

// The named failure of a store call that never reached the server: no server
// could be selected, or the connection broke. A refused document, a write
// error or a duplicate key is the server answering, and is not this.
//
// The store's own message is kept; the failure carries ErrUnreachable as its
// cause, so callers recognise it with errors::Is anywhere down the chain.
// This header needs no driver, so code that only recognises the failure
// stays free of libmongoc.

#include "errors/error.h"

namespace mongodb {

inline const errors::Error ErrUnreachable("mongo: server unreachable");

}  // namespace mongodb
