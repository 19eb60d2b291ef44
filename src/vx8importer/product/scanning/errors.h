#pragma once

// Named failures of the scanning-service importers.

#include "errors/error.h"

namespace scanning {

// An importer built without a database client cannot import a record.
inline const errors::Error ErrNoDatabase("scanning: no database client to import into");

// A backup instance without a licence object (absent or null).
inline const errors::Error ErrInvalidLicenseInfo("invalid license info");

}  // namespace scanning
