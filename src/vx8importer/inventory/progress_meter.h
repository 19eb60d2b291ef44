#pragma once

// The "Import progress" line of a long inventory import: at most one every
// interval (5 s), none before the first interval has passed, so a short run
// logs none. While an inventory file is read it names the file, the records
// done and the records per second; while a vpack folder is uploaded, the
// folder and the bytes done of its total.
//
// A record costs one increment: the clock is read every kRecordsPerClockRead
// records only, and after every uploaded file.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace vx8importer {

class ProgressMeter {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Clock = std::function<TimePoint()>;

  static constexpr std::uint64_t kRecordsPerClockRead = 16;
  static constexpr std::chrono::seconds kDefaultInterval{5};

  // The first line can come one interval after construction.
  explicit ProgressMeter(Clock now = &std::chrono::steady_clock::now,
                         std::chrono::steady_clock::duration interval = kDefaultInterval);

  // An inventory file begins; its records are counted from zero.
  void StartFile(std::string path);
  // One line of the current file is done, whatever became of it.
  void RecordDone() {
    if (++records_ % kRecordsPerClockRead == 0) ReportIfDue();
  }

  // The upload of `total_bytes` from `folder` begins.
  void StartUpload(std::string folder, std::uint64_t total_bytes);
  // `bytes` more of the current upload are done.
  void BytesDone(std::uint64_t bytes);

 private:
  enum class Phase { kIdle, kRecords, kUpload };

  void ReportIfDue();
  void Report(TimePoint now);

  Clock now_;
  std::chrono::steady_clock::duration interval_;
  TimePoint next_report_;
  Phase phase_ = Phase::kIdle;
  std::string subject_;
  TimePoint subject_start_;
  std::uint64_t records_ = 0;
  std::uint64_t bytes_done_ = 0;
  std::uint64_t bytes_total_ = 0;
};

}  // namespace vx8importer
