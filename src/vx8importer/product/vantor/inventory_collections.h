#pragma once

// Where the platform-wide inventory lives. The service collection's name is
// singular, the other two are plural.

namespace vantor {

inline constexpr const char* kConsoleDatabase = "vantor_console";
inline constexpr const char* kDevicesCollection = "devices";
inline constexpr const char* kGroupsCollection = "groups";
inline constexpr const char* kServiceCollection = "service";

}  // namespace vantor
