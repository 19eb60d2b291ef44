#pragma once

// Named failures of the scanning-service importers.

#include "errors/error.h"

namespace scanning {

// A backup instance without a licence object (absent or null).
inline const errors::Error ErrInvalidLicenseInfo("invalid license info");

}  // namespace scanning
