#pragma once

// libarchive's failures as this package's errors.

#include "errors/error.h"

struct archive;

namespace archiver {

// The last failure of libarchive reader `a`: one of the zip sentinels of
// errors.h when libarchive's message is one we know (the sentinel itself,
// unchanged), otherwise an error with libarchive's own message.
errors::Error LibarchiveError(struct archive* a);

}  // namespace archiver
