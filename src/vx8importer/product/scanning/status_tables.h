#pragma once

// The three fixed tables between the backup's instance states, the stored
// instance's states and the platform service's health codes. Keys match
// exactly, letter case included; a key a table lacks gives empty text.

#include <cstdint>
#include <string_view>

namespace scanning {

// A backup instance's `status` ("connected") as stored ("CONNECTED").
std::string_view StoredStatus(std::string_view backup_status);

// A backup instance's `statusCode` (501) as the stored `healthStatus` ("MINOR_ISSUES").
std::string_view StoredHealthStatus(std::int32_t status_code);

// A stored `healthStatus` ("MINOR_ISSUES") as the platform service's health code ("501").
std::string_view ServiceHealthCode(std::string_view health_status);

}  // namespace scanning
