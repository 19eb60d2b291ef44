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

struct LoopLaunch {
  const InventoryCase& inventory_case;
  LoopKind kind;
  std::string root;  // holds the generated backup of `count` records of the case
  std::size_t count = 0;
  std::string work_dir;  // the child's log and result go here
  int latency_ms = 0;    // the store answers every data command this much later
  // The importer loop's instance workers, each on a pooled connection of its
  // own, as a run with -numOfWorkers builds them. With one, records are still
  // read and prepared on the importer's reading thread, but every store call
  // is made on the calling thread. The other loops run on one.
  std::size_t workers = 1;
  bool record_calls = false;
  // Once, after this many data commands, the store stops answering for
  // `stall_ms`; negative: never.
  int stall_after_commands = -1;
  int stall_ms = 0;
};

Result<LaunchedLoop> LaunchLoop(const LoopLaunch& launch);

// The child's side: the arguments LaunchLoop passes, after the program name.
// Returns the process exit status.
int RunLoopChild(const std::vector<std::string>& args);

// True when `args` (after the program name) ask for the child's side.
bool IsLoopChild(const std::vector<std::string>& args);

}  // namespace bench
