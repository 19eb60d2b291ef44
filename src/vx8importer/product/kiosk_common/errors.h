#pragma once

// Named failures of the kiosk importers.

#include "errors/error.h"

namespace kiosk_common {

// An importer built without a database client cannot import a record.
inline const errors::Error ErrNoDatabase("kiosk: no database client to import into");

}  // namespace kiosk_common
