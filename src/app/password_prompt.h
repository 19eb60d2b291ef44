#pragma once

// Asks for the archive password at the terminal on standard input, without
// echo. The terminal's settings are restored before it returns, however the
// answer ends, and by the interruption watcher should a signal end the run
// meanwhile (interruption.h). Line editing is the prompt's own: the erase
// character removes the last character, the kill character the whole line,
// the interrupt character (Ctrl-C) gives ErrPromptInterrupted; Enter or end
// of file ends the line.

#include <optional>
#include <string>
#include <string_view>

#include "errors/error.h"

namespace app {

// Ctrl-C at the prompt: the caller ends the run as an interruption would.
inline const errors::Error ErrPromptInterrupted("password prompt: interrupted");

// The line typed, or nullopt when standard input is not a terminal. The
// prompt text goes to standard error. Fails for a line longer than
// kMaxArchivePasswordBytes, or when the terminal cannot be read.
Result<std::optional<std::string>> PromptForPassword(std::string_view prompt);

}  // namespace app
