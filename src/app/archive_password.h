#pragma once

// Where the backup archive's password comes from, first found wins:
//  1. -encryptionPasswordFile PATH: the file's first line (a warning when
//     users other than its owner may read it);
//  2. -encryptionPassword: works, with a warning that other users of the
//     host can read a process's command line (main overwrites it in the
//     argument list right after parsing, argument_scrub.h);
//  3. VX8_ENCRYPTION_PASSWORD, from the environment or .env;
//  4. a prompt without echo, when standard input is a terminal.
// Giving both options is refused. With none of them the password is empty,
// and the importer refuses it.

#include <functional>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "errors/error.h"

namespace app {

inline constexpr const char* kArchivePasswordVariable = "VX8_ENCRYPTION_PASSWORD";
// The longest password line read from a file or a prompt.
inline constexpr std::size_t kMaxArchivePasswordBytes = 4096;

struct ArchivePassword {
  std::string value;
  // For messages: where it came from ("-encryptionPasswordFile <path>",
  // "-encryptionPassword", "VX8_ENCRYPTION_PASSWORD", "the prompt", "none").
  std::string source;
};

// Asks for the password; none (nullopt) when there is no terminal to ask at.
using PasswordPrompt = std::function<Result<std::optional<std::string>>()>;

Result<ArchivePassword> ReadArchivePassword(const CommandLine& command_line, const PasswordPrompt& prompt);

// The first line of `path`, without its line break; fails when the file
// cannot be read, the line is empty or longer than kMaxArchivePasswordBytes.
Result<std::string> ReadPasswordFile(const std::string& path);

}  // namespace app
