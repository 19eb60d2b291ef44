/*
 * Reads the password from the named file or else from the environment, then refuses a blank one
 * whichever way it came.
 */
#include "password_source.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "commons/fsutil/system_error.h"
#include "commons/strutil/blank.h"

namespace backupwriter {
namespace {

// A password file usually ends with the line break of the editor or of echo.
void DropOneLineBreak(std::string& text) {
  // The order handles "\r\n": "pw\r\n" becomes "pw", while "pw\n\n" keeps one "\n".
  if (text.ends_with('\n')) text.pop_back();
  if (text.ends_with('\r')) text.pop_back();
}

}  // namespace

Result<std::string> ReadPassword(const std::string& password_file) {
  std::string password;
  std::string origin;
  if (!password_file.empty()) {
    std::ifstream in(password_file, std::ios::binary);
    // A named file that cannot be opened is an error; the environment is not tried instead.
    if (!in) return Fail(fsutil::SystemError("read password file", password_file, errno));
    password.assign(std::istreambuf_iterator<char>(in), {});
    if (in.bad()) return Fail(fmt::format("read password file {}: read failed", password_file));
    DropOneLineBreak(password);
    // Names the source for the message about a blank password, which must not show the content.
    origin = "password file " + password_file;
  } else if (const char* value = std::getenv(kPasswordVariable); value != nullptr) {
    password = value;
    origin = kPasswordVariable;
  } else {
    return Fail(fmt::format("no password: set {} or pass --password-file", kPasswordVariable));
  }
  if (strutil::IsBlank(password)) return Fail(fmt::format("the password from {} is blank", origin));
  return password;
}

}  // namespace backupwriter
