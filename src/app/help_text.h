#pragma once

// What -h and -help print: what the tool does, its options by group, the
// files and environment variables it reads, its exit statuses and an
// example.

#include <string>

#include "app/flag_set.h"

namespace app {

// `flags` from NewCommandLineFlags.
std::string HelpText(const std::string& program, const FlagSet& flags);

}  // namespace app
