#pragma once

// The one table of a benchmark run: every benchmark appends its rows, one
// line each, to a tab-separated file shared by all of them (--summary FILE),
// and scripts/bench prints that file aligned at the end. A row compares the
// tool with what an operator would use instead, measured in the same run;
// every ratio is taken so that higher is better and the row meets its target
// when ratio >= target. A row below target is marked "*".
//
//   AppendSummaryRow(file, {.phase = "inventory", .subject = "mixed N=1000, 2 ms", .tool = "importer",
//                           .contender = "bare libmongoc loop", .ratio = 0.93, .target = 0.95, .peak_mib = 21.4});

#include <string>

#include "errors/error.h"

namespace bench {

struct SummaryRow {
  std::string phase;      // "inventory", "extraction", "upload"
  std::string subject;    // what was measured: case or set, size, conditions
  std::string tool;       // the tool's side: "importer", "vx8 unzipper"
  std::string contender;  // and what it is measured against, with the ratio's sense
  double ratio = 0;       // higher is better
  double target = 0;      // met when ratio >= target
  double peak_mib = 0;    // the tool's peak resident memory
};

// Appends the row, with the header first when the file is new or empty.
// An empty `path` appends nothing.
Status AppendSummaryRow(const std::string& path, const SummaryRow& row);

}  // namespace bench
