#include "app/password_prompt.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "app/archive_password.h"
#include "vx8importer/run/interruption.h"

namespace app {
namespace {

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Drops the last character, all its UTF-8 bytes.
void EraseLastCharacter(std::string& line) {
  while (!line.empty()) {
    const auto byte = static_cast<unsigned char>(line.back());
    line.pop_back();
    if ((byte & 0xC0) != 0x80) return;
  }
}

// Reads the line from a terminal already in non-canonical mode without echo
// or signals; `keys` holds the terminal's own editing characters.
Result<std::string> ReadLine(const cc_t (&keys)[NCCS]) {
  std::string line;
  for (;;) {
    char c = 0;
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(fmt::format("read the terminal: {}", std::strerror(errno)));
    const auto key = static_cast<cc_t>(c);
    if (n == 0 || c == '\n' || c == '\r' || key == keys[VEOF]) return line;
    if (key == keys[VINTR]) return Fail(ErrPromptInterrupted);
    if (key == keys[VERASE] || c == '\x7f' || c == '\b') {
      EraseLastCharacter(line);
    } else if (key == keys[VKILL]) {
      line.clear();
    } else if (line.size() == kMaxArchivePasswordBytes) {
      return Fail(fmt::format("the password is longer than {} bytes", kMaxArchivePasswordBytes));
    } else {
      line += c;
    }
  }
}

}  // namespace

Result<std::optional<std::string>> PromptForPassword(std::string_view prompt) {
  if (::isatty(STDIN_FILENO) != 1) return std::optional<std::string>();
  termios saved{};
  if (::tcgetattr(STDIN_FILENO, &saved) != 0) {
    return Fail(fmt::format("read the terminal's settings: {}", std::strerror(errno)));
  }
  // Signals off as well: Ctrl-C arrives as a character, so the settings are
  // always put back before the run ends.
  termios quiet = saved;
  quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON | ISIG));
  quiet.c_cc[VMIN] = 1;
  quiet.c_cc[VTIME] = 0;
  if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) {
    return Fail(fmt::format("turn the terminal's echo off: {}", std::strerror(errno)));
  }
  Result<std::string> line;
  {
    // Set before the prompt shows: a signal that ends the run while the
    // operator types gives the terminal its echo back all the same.
    const vx8importer::TerminalRestoredOnInterruption restored(STDIN_FILENO, saved);
    WriteAll(STDERR_FILENO, prompt);
    line = ReadLine(saved.c_cc);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  }
  WriteAll(STDERR_FILENO, "\n");
  if (!line) return Fail(line.error());
  return std::optional<std::string>(std::move(*line));
}

}  // namespace app
