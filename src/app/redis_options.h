#pragma once

// The cache options of the command: the installation's fixed Redis address.

#include "common/options/options.h"

namespace app {

inline constexpr const char* kRedisAddress = "localhost:30000";

// The installation's loopback Redis server; every other field stays zero so
// the client's own defaults apply.
options::RedisOptions NewRedisOptions();

}  // namespace app
