#pragma once

// Failed inventory records an operator can find: their log lines name the
// file and the line (from 1, blank lines counted) and, where the record says,
// its product type and deployment; the run's summary lists the first
// kMaxListed failures (refusals of records already present aside) in file
// order, each by its file, line and reason alone: a summary is copied into
// tickets and mails, and nothing a record holds goes with it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"
#include "vx8importer/inventory/inventory_record.h"

namespace vx8importer {

enum class RecordKind { kInstance, kGroup };

// "instance.json" or "group.json".
std::string_view InventoryFileName(RecordKind kind);

struct FailedRecord {
  RecordKind kind = RecordKind::kInstance;
  std::uint64_t line = 0;
  std::string product_type;   // empty where the record names none
  std::string deployment_id;  // empty where the record names none
  std::string error;   // as the log line gives it
  std::string reason;  // the error without what the record holds

  // "instance.json:17: <reason>".
  std::string Text() const;
};

// The failure of a record of `kind` that names no product type. Its message,
// which the record's log line gives, quotes the record as `shown`:
// "productType is required in instance: map[...]"; its reason, for the
// summary, is the part before the record.
errors::Error ProductTypeRequired(RecordKind kind, std::string_view shown);

// The first kMaxListed failures of an import, in file order (instances
// before groups, then by line), and how many there were in all.
class FailedRecords {
 public:
  static constexpr std::size_t kMaxListed = 20;

  void Add(FailedRecord record);
  // Another worker's share of the same import.
  void Merge(const FailedRecords& other);

  const std::vector<FailedRecord>& first() const { return first_; }
  std::uint64_t count() const { return count_; }

 private:
  // Keeps `record` if it is among the first kMaxListed; counts nothing.
  void Keep(FailedRecord record);

  std::vector<FailedRecord> first_;
  std::uint64_t count_ = 0;
};

// The failed record at `line` of the file of `kind` (its record, when it is
// one), as its error line's fields and as the summary lists it.
FailedRecord FailedRecordAt(RecordKind kind, std::uint64_t line, const InventoryRecord* record,
                            const errors::Error& failure);

// The error line of a record that failed: "Failed to process JSON, error:
// <error>" with `file`, `line`, `productType` and `deploymentId` (null where
// the record names none).
void LogFailedRecord(const FailedRecord& failed);
// The error line of a line that is not a record: "Failed to unmarshal JSON,
// error: <error>" with `file` and `line`.
void LogUnreadableLine(const FailedRecord& failed);

}  // namespace vx8importer
