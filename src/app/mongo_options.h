#pragma once

// The MongoDB options of a run: the installation's loopback server, its admin
// user, and the admin password from the installation's properties file
// "TULP/mongodb-vx/mongod.properties" below the working folder.

#include "common/options/options.h"
#include "errors/error.h"

namespace app {

inline constexpr const char* kMongoHost = "localhost:30001";
inline constexpr const char* kMongoPasswordKey = "MONGOD_ADMIN_PASSWORD";

// Reader errors (missing file, bad line, unexpandable reference) are returned
// unchanged; an absent key is "MONGOD_ADMIN_PASSWORD not found". A present
// but empty password is accepted.
Result<options::MongoOptions> NewMongoOptions();

}  // namespace app
