#include "vx8importer/inventory/instance_workers.h"

#include <utility>

#include "commons/strutil/ascii.h"

namespace vx8importer {

std::string DeploymentIdOf(const InventoryRecord& record) {
  std::string deployment;
  if (!record.is_object()) return deployment;
  // The importers take the exact key wherever it stands; without it they read
  // the keys in byte order, which is the order of the record's own map, and
  // each key that matches the field regardless of letter case overwrites it.
  if (const auto exact = record.find("deploymentId"); exact != record.end()) {
    if (exact->is_string()) deployment = exact->get_ref<const std::string&>();
    return deployment;
  }
  for (const auto& [key, value] : record.items()) {
    if (value.is_string() && strutil::EqualFoldASCII(key, "deploymentId")) {
      deployment = value.get_ref<const std::string&>();
    }
  }
  return deployment;
}

std::vector<std::string> DocumentKeys(const PreparedRecord* prepared) {
  std::vector<std::string> keys;
  if (prepared == nullptr) return keys;
  for (const PreparedDocument& document : prepared->Documents()) {
    // A document inserted without a filter is a new one that no other record
    // can reach by its keys; importers build the filter of one that can alike,
    // key for key, every time.
    if (std::string key = DocumentKey(document); !key.empty()) keys.push_back(std::move(key));
  }
  return keys;
}

namespace {

Result<std::vector<WorkerImporters>> MakeEach(std::size_t workers, const WorkerImportersFactory& make) {
  std::vector<WorkerImporters> made;
  made.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) {
    Result<WorkerImporters> next = make();
    if (!next) return FailWrap("instance workers", next.error());
    made.push_back(std::move(*next));
  }
  return made;
}

}  // namespace

InstanceWorkers::InstanceWorkers(std::unique_ptr<workers::KeyedWorkers> threads, const WorkerImportersFactory& make,
                                 FailureCheck after_failure)
    : tallies_(threads->size()), after_failure_(std::move(after_failure)), workers_(std::move(threads)) {
  Result<std::vector<WorkerImporters>> made = MakeEach(workers_->size(), make);
  if (made) {
    importers_ = std::move(*made);
    return;
  }
  // Nothing to import with: the stream ends before its first record.
  ending_ = made.error();
  ended_.store(true, std::memory_order_release);
}

InstanceWorkers::~InstanceWorkers() { static_cast<void>(workers_->Finish()); }

Status InstanceWorkers::Submit(RecordReadAhead::ReadRecord read) {
  if (ended_.load(std::memory_order_acquire)) return Ending();
  std::vector<std::string> keys = DocumentKeys(read.prepared.get());
  workers_->Submit(std::move(keys),
                   [this, read = std::move(read)](std::size_t worker) mutable { Import(worker, read); });
  return {};
}

Status InstanceWorkers::Finish(ImportTally& tally) {
  const Status finished = workers_->Finish();
  for (const ImportTally& counted : tallies_) tally.Add(counted);
  if (!finished) return FailWrap("import on the instance workers", finished.error());
  return Ending();
}

void InstanceWorkers::Import(std::size_t worker, RecordReadAhead::ReadRecord& read) {
  Result<RecordOutcome> outcome = ImportPrepared(importers_[worker].importers, tallies_[worker], read.record,
                                                 read.prepared.get(), RecordKind::kInstance);
  if (outcome) return;
  ReportFailedRecord(tallies_[worker], RecordKind::kInstance, read.line, read.record, outcome.error());
  std::lock_guard lock(ending_mutex_);
  if (ending_) return;
  if (Status go_on = after_failure_(outcome.error()); !go_on) {
    ending_ = go_on.error();
    ended_.store(true, std::memory_order_release);
    workers_->Abandon();
  }
}

Status InstanceWorkers::Ending() const {
  std::lock_guard lock(ending_mutex_);
  if (ending_) return Fail(*ending_);
  return {};
}

}  // namespace vx8importer
