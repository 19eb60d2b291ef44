#pragma once

// What a preview's records would have written, for the records after them.
// A preview writes nothing, so its existence checks find only what the
// store held before the run; a second record of the same device or group
// would find the first one in the real run. The ledger keeps the stored
// documents that records passed so far would have inserted or looked up, by
// where they are and the keys that identify them, and a later record whose
// lookup finds one meets it as the real run would (skipped or refused).
//
// Shared by every importer of a preview, the instance workers' included:
// calls may come from several threads. It holds at most kMaxBytes of keys;
// past that it notes no more and says so once.

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "vx8importer/inventory/product_importer.h"

namespace vx8importer {

class PreviewLedger {
 public:
  static constexpr std::size_t kMaxBytes = 64 << 20;

  // Whether a lookup among `documents` finds a document an earlier record
  // would have written.
  bool Finds(const std::vector<PreparedDocument>& documents) const;
  // Notes the documents (lookups and inserts) of a record that would have
  // been imported. Records of one deployment come one after another; two of
  // different deployments that reach one document may meet in either order,
  // as they may in the real run.
  void Note(const std::vector<PreparedDocument>& documents);

 private:
  mutable std::mutex mutex_;
  std::unordered_set<std::string> written_;
  std::size_t bytes_ = 0;
  bool full_ = false;
};

}  // namespace vx8importer
