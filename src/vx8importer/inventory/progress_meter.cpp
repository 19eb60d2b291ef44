#include "vx8importer/inventory/progress_meter.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "logger/logger.h"

namespace vx8importer {

ProgressMeter::ProgressMeter(Clock now, std::chrono::steady_clock::duration interval, ProgressLine line)
    : now_(std::move(now)),
      interval_(interval),
      line_(std::move(line)),
      next_report_(now_() + interval_),
      next_draw_(next_report_) {}

ProgressMeter::~ProgressMeter() {
  if (line_ && drawn_.shown) line_("");
}

void ProgressMeter::StartFile(std::string path, std::uint64_t size) {
  phase_ = Phase::kRecords;
  subject_ = std::move(path);
  subject_start_ = now_();
  records_ = 0;
  bytes_done_ = 0;
  bytes_total_ = size;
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
  if (line_ && now >= next_draw_) {
    Draw(now);
    next_draw_ = now + kLineInterval;
  }
  if (now < next_report_) return;
  Report(now);
  next_report_ = now + interval_;
}

std::int64_t ProgressMeter::Percent() const {
  if (bytes_total_ == 0) return 0;
  const std::uint64_t done = std::min(bytes_done_, bytes_total_);
  return static_cast<std::int64_t>(static_cast<double>(done) * 100.0 / static_cast<double>(bytes_total_));
}

std::optional<std::int64_t> ProgressMeter::SecondsLeft(TimePoint now) const {
  const double seconds = std::chrono::duration<double>(now - subject_start_).count();
  if (bytes_done_ == 0 || seconds <= 0 || bytes_total_ == 0) return std::nullopt;
  const double left = static_cast<double>(bytes_total_ - std::min(bytes_done_, bytes_total_));
  return static_cast<std::int64_t>(seconds * left / static_cast<double>(bytes_done_) + 0.5);
}

void ProgressMeter::Report(TimePoint now) {
  if (phase_ == Phase::kIdle) return;
  const std::optional<std::int64_t> left = SecondsLeft(now);
  // Null until there is a pace to go by.
  const logger::Field eta = left ? logger::Int("eta", *left) : logger::Any("eta", nullptr);
  if (phase_ == Phase::kUpload) {
    logger::Info("Import progress",
                 {logger::String("folder", subject_), logger::Int("bytesDone", static_cast<std::int64_t>(bytes_done_)),
                  logger::Int("bytesTotal", static_cast<std::int64_t>(bytes_total_)),
                  logger::Int("percent", Percent()), eta});
    return;
  }
  const double seconds = std::chrono::duration<double>(now - subject_start_).count();
  const auto per_second = seconds > 0 ? static_cast<std::int64_t>(static_cast<double>(records_) / seconds) : 0;
  logger::Info("Import progress", {logger::String("file", subject_),
                                   logger::Int("records", static_cast<std::int64_t>(records_)),
                                   logger::Int("recordsPerSecond", per_second), logger::Int("percent", Percent()), eta});
}

void ProgressMeter::Draw(TimePoint now) {
  if (phase_ == Phase::kIdle) return;
  std::string text = phase_ == Phase::kUpload
                         ? fmt::format("{}: {} of {} bytes, {}%", subject_, bytes_done_, bytes_total_, Percent())
                         : fmt::format("{}: {} records, {}%", subject_, records_, Percent());
  if (const auto left = SecondsLeft(now)) text += fmt::format(", about {} s left", *left);
  line_(text);
  drawn_.shown = true;
}

}  // namespace vx8importer
