#pragma once

// The progress of a long import as one line of a terminal that is redrawn in
// place ("\r", the text, then the rest of the line cleared), for a person
// watching standard error. Nothing at all when standard error is not a
// terminal: a file or a pipe gets the "Import progress" log lines only.

#include <functional>
#include <string_view>

namespace vx8importer {

// Shows one text in place of the last; an empty text clears the line.
using ProgressLine = std::function<void(std::string_view text)>;

// The line on standard error when it is a terminal; otherwise none (empty).
ProgressLine TerminalProgressLine();

}  // namespace vx8importer
