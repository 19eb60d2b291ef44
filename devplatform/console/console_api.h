#pragma once

// The console's own endpoints: the well-known metadata, the first-time
// initialisation status and the log configuration, each answering what the
// stand-in was started with.

#include "options.h"

namespace httplib {
class Server;
}

namespace devconsole {

void MountConsoleApi(httplib::Server& server, const Options& options);

}  // namespace devconsole
