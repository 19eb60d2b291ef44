#pragma once

// The exit statuses of the vx8importer command, with the meaning the help
// text lists for each. A run that is interrupted by a signal ends with 128 +
// the signal's number instead (run/interruption.h).

#include <array>
#include <string_view>

namespace app {

enum ExitStatus : int {
  kExitSuccess = 0,
  kExitFailure = 1,
  kExitUsage = 2,
  // The import ran to its end, but records or vpack folders failed (in a dry
  // run: would fail).
  kExitCompletedWithFailures = 3,
};

// A verification (-verify) that found something missing or different ends
// with the same status: the target does not hold all the backup implies.
inline constexpr ExitStatus kExitVerifyDifferences = kExitCompletedWithFailures;

struct ExitStatusMeaning {
  ExitStatus status;
  std::string_view meaning;
};

inline constexpr std::array kExitStatusMeanings{
    ExitStatusMeaning{kExitSuccess, "nothing failed (records skipped or refused as already present are no failures)"},
    ExitStatusMeaning{kExitFailure, "a step failed and ended the run (the last line says which)"},
    ExitStatusMeaning{kExitUsage, "the command line cannot be parsed"},
    ExitStatusMeaning{kExitCompletedWithFailures,
                      "the import ran to its end, but records or vpack folders failed (\"completed with failures\");\n"
                      "          -verify: something the backup implies is missing or different in the target"},
};

}  // namespace app
