/*
 * Wraps the fixed address in a RedisOptions, reading no other input.
 */
#include "app/redis_options.h"

namespace app {

options::RedisOptions NewRedisOptions() { return options::RedisOptions{.Address = kRedisAddress}; }

}  // namespace app
