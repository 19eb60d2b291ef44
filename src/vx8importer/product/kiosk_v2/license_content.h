#pragma once

// The `content` of a QJ4 licence document and what is derived from it: the
// licence terms as a YAML text, the expiry text inside it, and the digest
// stored beside it.

#include <cstdint>
#include <string>
#include <string_view>

#include "vx8importer/product/kiosk_common/vx8_kiosk.h"
#include "vx8importer/product/kiosk_v2/vx10_license.h"

namespace kiosk_v2 {

// The UTC day of an ms time as MM/DD/YYYY, whatever the host's time zone:
// 0 gives 01/01/1970, and times before 1970 fall on the days before it. A year
// beyond 9999 has as many digits as it needs; one before year 0 a minus sign.
std::string ExpiryText(std::int64_t ms_time);

// The terms of a backup licence. The deployment is the licence's own.
LicenseContentYaml ToLicenseContentYaml(const kiosk_common::VX8KioskLicense& license);

// The eight keys in order, one "key: value" line each (see yaml_scalar.h for
// how a value is written).
std::string LicenseContentText(const LicenseContentYaml& content);

}  // namespace kiosk_v2
