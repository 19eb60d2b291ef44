/*
 * Turns failed inventory records into log lines and a short list in file order. FailedRecordAt
 * gives each record two texts: the error, which may quote the record and goes to the log, and the
 * reason, which Text prints. FailedRecords counts what is added but keeps only the earliest
 * entries, and Merge combines the collections of several workers. Nothing here locks, so threads
 * sharing one collection must guard it themselves.
 */
#include "vx8importer/inventory/failed_records.h"

#include <algorithm>
#include <tuple>

#include <fmt/format.h>

#include "logger/logger.h"
#include "vx8importer/inventory/instance_workers.h"

namespace vx8importer {
namespace {

bool InFileOrder(const FailedRecord& a, const FailedRecord& b) {
  return std::tie(a.kind, a.line) < std::tie(b.kind, b.line);
}

// ProductTypeRequired attaches one of these as the cause, and ReasonOf searches for the same two.
const errors::Error kInstanceProductTypeRequired("productType is required in instance");
const errors::Error kGroupProductTypeRequired("productType is required in group");

const errors::Error& ProductTypeRequiredIn(RecordKind kind) {
  return kind == RecordKind::kInstance ? kInstanceProductTypeRequired : kGroupProductTypeRequired;
}

// The failure's text without what its record holds.
std::string ReasonOf(const errors::Error& failure) {
  for (const errors::Error* quoting : {&kInstanceProductTypeRequired, &kGroupProductTypeRequired}) {
    // A match yields the fixed message without the quoted record; any other failure keeps its
    // whole message.
    if (errors::Is(failure, *quoting)) return quoting->message();
  }
  return failure.message();
}

// Null where the record does not say.
logger::Field KnownOrNull(std::string_view key, const std::string& value) {
  return value.empty() ? logger::Any(key, nullptr) : logger::String(key, value);
}

}  // namespace

std::string_view InventoryFileName(RecordKind kind) {
  return kind == RecordKind::kInstance ? "instance.json" : "group.json";
}

std::string FailedRecord::Text() const { return fmt::format("{}:{}: {}", InventoryFileName(kind), line, reason); }

errors::Error ProductTypeRequired(RecordKind kind, std::string_view shown) {
  const errors::Error& reason = ProductTypeRequiredIn(kind);
  return errors::Error::WithCause(fmt::format("{}: {}", reason.message(), shown), reason);
}

void FailedRecords::Add(FailedRecord record) {
  ++count_;
  Keep(std::move(record));
}

void FailedRecords::Merge(const FailedRecords& other) {
  // The full counts are added, since each list may hold fewer than were counted: 30 and 25
  // failures give a count of 55 and a list of 20.
  count_ += other.count_;
  for (const FailedRecord& record : other.first_) Keep(record);
}

void FailedRecords::Keep(FailedRecord record) {
  // Records come in file order from one thread, but from several workers in
  // any order: keep the earliest.
  const auto at = std::upper_bound(first_.begin(), first_.end(), record, InFileOrder);
  if (at == first_.end() && first_.size() == kMaxListed) return;
  first_.insert(at, std::move(record));
  if (first_.size() > kMaxListed) first_.pop_back();
}

FailedRecord FailedRecordAt(RecordKind kind, std::uint64_t line, const InventoryRecord* record,
                            const errors::Error& failure) {
  FailedRecord failed{.kind = kind, .line = line, .error = failure.message(), .reason = ReasonOf(failure)};
  // Without an object to read, both fields stay empty and are logged as null.
  if (record != nullptr && record->is_object()) {
    if (const auto type = record->find("productType"); type != record->end() && type->is_string()) {
      failed.product_type = type->get<std::string>();
    }
    failed.deployment_id = DeploymentIdOf(*record);
  }
  return failed;
}

void LogFailedRecord(const FailedRecord& failed) {
  logger::Error(fmt::format("Failed to process JSON, error: {}", failed.error),
                {logger::String("file", InventoryFileName(failed.kind)),
                 logger::Int("line", static_cast<std::int64_t>(failed.line)),
                 KnownOrNull("productType", failed.product_type), KnownOrNull("deploymentId", failed.deployment_id)});
}

void LogUnreadableLine(const FailedRecord& failed) {
  logger::Error(fmt::format("Failed to unmarshal JSON, error: {}", failed.error),
                {logger::String("file", InventoryFileName(failed.kind)),
                 logger::Int("line", static_cast<std::int64_t>(failed.line))});
}

}  // namespace vx8importer
