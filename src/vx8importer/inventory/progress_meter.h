#pragma once

// The "Import progress" line of a long import: at most one every interval
// (5 s), none before the first interval has passed, so a short run logs
// none. While an inventory file is read it names the file, the records done
// and the records per second; while a vpack folder is uploaded, the folder
// and the bytes done of its total. Both give `percent` (whole percent of the
// bytes, those read of the file's size or those uploaded of the folder's
// total) and `eta`, the seconds left at the pace so far (null until there
// is a pace to go by).
//
// Given a ProgressLine (a terminal on standard error), the same shows in
// place there, redrawn at most once a second, and is cleared when the meter
// goes away.
//
// A record costs one increment: the clock is read every kRecordsPerClockRead
// records only, and after every uploaded file.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "vx8importer/inventory/progress_line.h"

namespace vx8importer {

class ProgressMeter {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Clock = std::function<TimePoint()>;

  static constexpr std::uint64_t kRecordsPerClockRead = 16;
  static constexpr std::chrono::seconds kDefaultInterval{5};
  static constexpr std::chrono::seconds kLineInterval{1};

  // The first log line can come one interval after construction.
  explicit ProgressMeter(Clock now = &std::chrono::steady_clock::now,
                         std::chrono::steady_clock::duration interval = kDefaultInterval,
                         ProgressLine line = TerminalProgressLine());
  ~ProgressMeter();
  // The terminal line goes with the meter: the one moved from clears
  // nothing. No assignment, which would have to clear a line first.
  ProgressMeter(ProgressMeter&&) = default;
  ProgressMeter& operator=(ProgressMeter&&) = delete;

  // An inventory file of `size` bytes begins; its records are counted from
  // zero.
  void StartFile(std::string path, std::uint64_t size);
  // One line of the current file is done, whatever became of it; `bytes_read`
  // of the file are read so far.
  void RecordDone(std::uint64_t bytes_read) {
    bytes_done_ = bytes_read;
    if (++records_ % kRecordsPerClockRead == 0) ReportIfDue();
  }

  // The upload of `total_bytes` from `folder` begins.
  void StartUpload(std::string folder, std::uint64_t total_bytes);
  // `bytes` more of the current upload are done.
  void BytesDone(std::uint64_t bytes);

 private:
  enum class Phase { kIdle, kRecords, kUpload };
  // Whether the terminal line shows something to clear; moving hands it on.
  struct Drawn {
    bool shown = false;
    Drawn() = default;
    Drawn(Drawn&& other) noexcept : shown(std::exchange(other.shown, false)) {}
    Drawn& operator=(Drawn&&) = delete;
  };

  void ReportIfDue();
  void Report(TimePoint now);
  void Draw(TimePoint now);
  // Whole percent of the bytes done, and the seconds left at the pace so far.
  std::int64_t Percent() const;
  std::optional<std::int64_t> SecondsLeft(TimePoint now) const;

  Clock now_;
  std::chrono::steady_clock::duration interval_;
  ProgressLine line_;
  TimePoint next_report_;
  TimePoint next_draw_;
  Phase phase_ = Phase::kIdle;
  std::string subject_;
  TimePoint subject_start_;
  std::uint64_t records_ = 0;
  std::uint64_t bytes_done_ = 0;
  std::uint64_t bytes_total_ = 0;
  Drawn drawn_;
};

}  // namespace vx8importer
