#pragma once

// One product's inventory records as the inventory benchmark uses them: the
// backup line of record `index`, the bare driver calls that importing it
// costs, and what the store holds afterwards. A benchmark case
// (inventory_case.h) is a repeating pattern of these kinds.
//
//   core:  Core service instances ("ZNCORE"), settings and a licence
//   core-4mib: the same, each with one more setting of 4 MiB
//   icap:  ICAP service instances ("ZNICAP"), settings in a policy of their own, and a licence
//   qj4:   QJ4 kiosks ("KIOSK") of a current target, settings and a licence
//   qj5:   QJ5 kiosks ("QJ5") of a current target, settings in a policy of their own

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/mongodb/client.h"
#include "errors/error.h"
#include "stored_documents.h"

namespace bench {

// The documents of one record's calls, built ahead so that sending them
// measures the calls alone.
class BareRecord {
 public:
  virtual ~BareRecord() = default;
  // Sends the record's calls in the importer's order; the first failure (or
  // a read that finds what it should not, or nothing) ends the record.
  virtual Status Send() const = 0;
};

// A kind's collections opened once on a client, and its records built on them.
class BareCalls {
 public:
  virtual ~BareCalls() = default;
  // Record `index` of fleet `fleet` under `account`. Fleets differ only in
  // identifiers, so two fleets share a store without colliding. Fails only
  // when a fresh identifier can't be drawn.
  virtual Result<std::unique_ptr<BareRecord>> Prepare(std::size_t index, unsigned fleet,
                                                      std::string_view account) = 0;
};

// `per_record` documents of the collection match `filter` (relaxed extended
// JSON) for every record of the kind imported.
struct StoredCount {
  const char* database;
  const char* collection;
  const char* filter;
  std::int64_t per_record;
  const char* what;
};

struct RecordKind {
  std::string_view name;          // "core"
  std::string_view product_type;  // the importer's key: "ZNCORE"
  // Record `index` of fleet 0 as a line of "instance.json", without the line break.
  std::string (*backup_line)(std::size_t index);
  std::unique_ptr<BareCalls> (*open_bare_calls)(const mongodb::Client& client);
  // What the store must hold, counted apart from every other kind's documents.
  std::vector<StoredCount> stored_counts;
  // The collections its records write, with the values the store or the
  // clock makes up masked.
  std::vector<StoredCollection> stored_collections;
};

const RecordKind& CoreRecords();
const RecordKind& LargeCoreRecords();
const RecordKind& IcapRecords();
const RecordKind& QJ4Records();
const RecordKind& QJ5Records();

}  // namespace bench
