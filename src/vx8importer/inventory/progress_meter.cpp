/*
 * Decides when a progress line is due and builds it from the counters of the current phase.
 * Starting a file or an upload switches the phase and resets that phase's counters, while the due
 * time carries on across both.
 */
#include "vx8importer/inventory/progress_meter.h"

#include <utility>

#include "logger/logger.h"

namespace vx8importer {

// `next_report_` calls `now_`, so the clock and interval must stay declared before it.
ProgressMeter::ProgressMeter(Clock now, std::chrono::steady_clock::duration interval)
    : now_(std::move(now)), interval_(interval), next_report_(now_() + interval_) {}

void ProgressMeter::StartFile(std::string path) {
  phase_ = Phase::kRecords;
  subject_ = std::move(path);
  subject_start_ = now_();
  records_ = 0;
}

void ProgressMeter::StartUpload(std::string folder, std::uint64_t total_bytes) {
  phase_ = Phase::kUpload;
  subject_ = std::move(folder);
  subject_start_ = now_();
  bytes_done_ = 0;
  bytes_total_ = total_bytes;
  // A line already due comes out here with zero bytes done.
  ReportIfDue();
}

void ProgressMeter::BytesDone(std::uint64_t bytes) {
  bytes_done_ += bytes;
  ReportIfDue();
}

void ProgressMeter::ReportIfDue() {
  const TimePoint now = now_();
  if (now < next_report_) return;
  Report(now);
  // Counted from this report, not from the missed due time: a line due at 5 s but written at 12 s
  // makes the next due at 17 s, with no burst to catch up.
  next_report_ = now + interval_;
}

void ProgressMeter::Report(TimePoint now) {
  if (phase_ == Phase::kUpload) {
    logger::Info("Import progress", {logger::String("folder", subject_), logger::Int("bytesDone", bytes_done_),
                                     logger::Int("bytesTotal", bytes_total_)});
    return;
  }
  if (phase_ != Phase::kRecords) return;
  const double seconds = std::chrono::duration<double>(now - subject_start_).count();
  // 800 records in 5 s give 160; fractions are cut off, and zero elapsed time gives 0 instead of a
  // division by zero.
  const auto per_second = seconds > 0 ? static_cast<std::int64_t>(static_cast<double>(records_) / seconds) : 0;
  logger::Info("Import progress", {logger::String("file", subject_), logger::Int("records", records_),
                                   logger::Int("recordsPerSecond", per_second)});
}

}  // namespace vx8importer
