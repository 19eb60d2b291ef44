#pragma once

// The command line of vx8-backup-writer.

#include <ostream>
#include <span>
#include <string>

namespace backupwriter {

// The vx8-backup-writer command: options in `args` (without the program
// name), messages to `out` and `err`. Returns the exit status: 0 written,
// 1 failed, 2 command line not understood.
int RunCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace backupwriter
