#pragma once

// The measured loops over N generated records of one case (inventory_case.h),
// each run in a child process of its own against a store that starts empty:
//   importer: the products importer streaming "instance.json" into the
//             product importers a run on a current target registers, as a
//             run does, on one or more instance workers; its peak memory is
//             this run's.
//   bare:     the case's driver calls per record with documents built
//             beforehand, timed without the building.
//   paired:   the importer, with the bare calls of each record's twin (the
//             same record under a second account) sent before or after it,
//             each order for half the records. Records and twins grow side
//             by side in one store, so the store's speed at each size and
//             the machine's background load fall on both alike; the rates
//             of this run make the ratio.
// The importer and bare loops leave the same documents in the store.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/mongodb/client.h"
#include "errors/error.h"
#include "inventory_case.h"

namespace bench {

// The root account every record is stamped with.
inline constexpr std::string_view kRootAccountId = "5f5e0f00000000000000b007";

// kVerify: the importer's import, then a verification of what it wrote
// (-verify's inventory records), each timed.
enum class LoopKind { kImporter, kBare, kPaired, kVerify };

std::string_view LoopName(LoopKind kind);
std::optional<LoopKind> ParseLoopName(std::string_view name);

// Wall and processor time spent in one loop's own work.
struct Timing {
  double seconds = 0;
  // Processor time, the whole process's, or the calling thread's for the
  // paired loop's twins: client-side cost, which the store's speed can't hide.
  double cpu_seconds = 0;

  Timing& operator+=(const Timing& more) {
    seconds += more.seconds;
    cpu_seconds += more.cpu_seconds;
    return *this;
  }
  Timing& operator-=(const Timing& less) {
    seconds -= less.seconds;
    cpu_seconds -= less.cpu_seconds;
    return *this;
  }

  double RecordsPerSecond(std::size_t records) const {
    return seconds > 0 ? static_cast<double>(records) / seconds : 0;
  }
  double CpuMicrosPerRecord(std::size_t records) const {
    return records > 0 ? cpu_seconds * 1e6 / static_cast<double>(records) : 0;
  }
};

// One run's line of progress: `label` in a column of its own, wide enough for
// "paired importer", then its rate, its processor time per record and its
// wall time.
void PrintRun(std::string_view label, std::size_t records, const Timing& timing);

struct LoopResult {
  std::size_t records = 0;
  Timing importer;                  // zero in the bare loop
  Timing bare;                      // zero in the importer loop
  Timing verify;                    // the verification after the import, in the verify loop
  std::int64_t rss_before_kib = 0;  // resident size when the loop started
  std::int64_t peak_kib = 0;        // high-water mark during the loop
};

// "key=value" lines, the form a child hands its result back in.
std::string FormatLoopResult(const LoopResult& result);
Result<LoopResult> ParseLoopResult(std::string_view text);

// Runs one loop over `count` records of `inventory_case`; `root` is the
// backup root its WriteBackup wrote. The importer loop runs on `workers`
// instance workers, each with importers of its own on a client of a pool
// like `client`, as a run with that -numOfWorkers does; the other loops take
// one. Afterwards the store must hold what the loop should have written
// (InventoryCase::CheckStored), so a loop whose records failed can't pass for
// a fast one.
Result<LoopResult> RunLoop(const InventoryCase& inventory_case, LoopKind kind, const mongodb::Client& client,
                           const std::string& root, std::size_t count, std::size_t workers = 1);

}  // namespace bench
