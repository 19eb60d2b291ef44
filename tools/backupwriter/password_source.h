#pragma once

// Where the backup password comes from. Never the command line, which other
// users of the machine can read: a file named by --password-file, or else the
// environment variable VX8_BACKUP_PASSWORD.

#include <string>

#include "errors/error.h"

namespace backupwriter {

inline constexpr const char* kPasswordVariable = "VX8_BACKUP_PASSWORD";

// The password from `password_file` when it is not empty (the file's content
// without one trailing line break), otherwise from the environment. Fails when
// there is none or it is blank; the password itself is never in an error.
Result<std::string> ReadPassword(const std::string& password_file);

}  // namespace backupwriter
