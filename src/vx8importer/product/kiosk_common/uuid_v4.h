#pragma once

// Random identifiers in the version-4 UUID form (RFC 9562), as kiosk policies
// are named: 36 characters, lower-case hexadecimal in groups of 8-4-4-4-12.

#include <string>

#include "errors/error.h"

namespace kiosk_common {

// A fresh identifier from the operating system's cryptographic random source.
// Fails only when that source cannot deliver.
Result<std::string> NewUUIDv4();

}  // namespace kiosk_common
