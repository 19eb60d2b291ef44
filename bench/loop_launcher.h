#pragma once

// Runs one measured loop: a fresh MongoDB stand-in (TLS, SCRAM) for it alone,
// and a fresh child process of this program that connects, runs the loop,
// checks what it stored and hands back its figures.

#include <cstddef>
#include <string>
#include <vector>

#include "errors/error.h"
#include "inventory_loops.h"

namespace bench {

struct LaunchedLoop {
  LoopResult result;
  // Only when calls are recorded: the store's command log and the documents
  // left behind (InventoryCase::StoredDocuments).
  std::vector<std::string> calls;
  std::vector<std::string> documents;
};

// `root` holds the generated backup of `count` records of `kind_of_record`;
// the child's log and result go to `work_dir`.
Result<LaunchedLoop> LaunchLoop(const InventoryCase& kind_of_record, LoopKind kind, const std::string& root,
                                std::size_t count, const std::string& work_dir, bool record_calls);

// The child's side: the arguments LaunchLoop passes, after the program name.
// Returns the process exit status.
int RunLoopChild(const std::vector<std::string>& args);

// True when `args` (after the program name) ask for the child's side.
bool IsLoopChild(const std::vector<std::string>& args);

}  // namespace bench
