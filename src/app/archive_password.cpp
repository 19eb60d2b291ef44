/*
 * Settles which archive password a run uses and returns it together with a label of its source for
 * later messages. ReadArchivePassword refuses contradicting options first, then tries one source
 * after another and stops at the first that yields a password. A file or prompt that fails ends
 * the search with its error instead of falling through to the next source. ReadPasswordFile does
 * its permission check and its reading on one open descriptor, so both concern the same file.
 */
#include "app/archive_password.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "commons/envutil/env.h"
#include "commons/fsutil/file_descriptor.h"
#include "commons/fsutil/system_error.h"
#include "logger/logger.h"

namespace app {
namespace {

// Only warns, and the password is still read. Mode 0640 leaves the group's read bit after the mask
// and warns, 0600 leaves nothing. Pipes and devices are passed over, being no regular files.
void WarnIfOthersMayRead(const std::string& path, const struct stat& status) {
  if (!S_ISREG(status.st_mode) || (status.st_mode & (S_IRGRP | S_IROTH)) == 0) return;
  logger::Warn("The archive password file can be read by other users: make it readable by its owner only "
               "(chmod 600)",
               {logger::String("file", path)});
}

}  // namespace

Result<std::string> ReadPasswordFile(const std::string& path) {
  const fsutil::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return Fail(fsutil::SystemError("open", path, errno));
  struct stat status {};
  // Asks about the open descriptor, not the path, so a file swapped in after the open cannot be
  // the one checked.
  if (::fstat(file.get(), &status) != 0) return Fail(fsutil::SystemError("stat", path, errno));
  WarnIfOthersMayRead(path, status);

  // Read a byte at a time up to the first line break: nothing past the
  // password's line is taken, and a pipe works as well as a file.
  std::string line;
  for (char c = 0;;) {
    const ssize_t n = ::read(file.get(), &c, 1);
    // A signal came before any byte was read, so trying again loses nothing.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(fsutil::SystemError("read", path, errno));
    // The end of the file ends the line too, so a final line break is not required.
    if (n == 0 || c == '\n') break;
    // Tested before the byte is added: 4096 bytes and then a line break pass, a 4097th byte fails.
    if (line.size() == kMaxArchivePasswordBytes) {
      return Fail(fmt::format("{}: the first line is longer than {} bytes", path, kMaxArchivePasswordBytes));
    }
    line += c;
  }
  // Lets files with Windows line ends work: "abc\r\n" gives "abc". It must come before the empty
  // check, so that a lone "\r\n" is refused as empty.
  if (line.ends_with('\r')) line.pop_back();
  if (line.empty()) return Fail(fmt::format("{}: the first line is empty", path));
  return line;
}

Result<ArchivePassword> ReadArchivePassword(const CommandLine& command_line, const PasswordPrompt& prompt) {
  const bool on_command_line = !command_line.encryption_password.empty();
  if (on_command_line && !command_line.encryption_password_file.empty()) {
    return Fail("give the archive password with -encryptionPassword or -encryptionPasswordFile, not both");
  }
  if (!command_line.encryption_password_file.empty()) {
    auto read = ReadPasswordFile(command_line.encryption_password_file);
    if (!read) return FailWrap("read the archive password", read.error());
    return ArchivePassword{std::move(*read), "-encryptionPasswordFile " + command_line.encryption_password_file};
  }
  if (on_command_line) {
    logger::Warn(fmt::format("The archive password was given with -encryptionPassword, which other users of the "
                             "host may see: use -encryptionPasswordFile or {} instead",
                             kArchivePasswordVariable));
    return ArchivePassword{command_line.encryption_password, "-encryptionPassword"};
  }
  // A variable that is set but empty counts as not set, and the prompt gets its turn.
  if (std::string value = envutil::GetStringOrDefault(kArchivePasswordVariable, ""); !value.empty()) {
    return ArchivePassword{std::move(value), kArchivePasswordVariable};
  }
  // The prompt may be an empty function. An error from it ends the search, while nullopt falls
  // through to the empty password below.
  if (prompt) {
    auto asked = prompt();
    if (!asked) return FailWrap("read the archive password", asked.error());
    if (asked->has_value()) return ArchivePassword{std::move(**asked), "the prompt"};
  }
  return ArchivePassword{"", "none"};
}

}  // namespace app
