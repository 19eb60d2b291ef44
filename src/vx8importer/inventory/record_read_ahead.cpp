#include "vx8importer/inventory/record_read_ahead.h"

#include <utility>

namespace vx8importer {
namespace {

constexpr bool IsFull(std::size_t lines, std::size_t bytes) {
  return lines >= RecordReadAhead::kMaxLines || bytes >= RecordReadAhead::kMaxLineBytes;
}

// A reader that waits for room is woken only once the queue has drained to
// half, so a taker that keeps pace costs one wake-up per many lines instead
// of one per line.
constexpr bool HasRoomToRefill(std::size_t lines, std::size_t bytes) {
  return lines <= RecordReadAhead::kMaxLines / 2 && bytes <= RecordReadAhead::kMaxLineBytes / 2;
}

}  // namespace

Result<std::unique_ptr<RecordReadAhead>> RecordReadAhead::Open(const std::string& path, std::size_t line_limit,
                                                                Prepare prepare) {
  auto scanner = fsutil::LineScanner::Open(path, line_limit);
  if (!scanner) return Fail(scanner.error());
  return std::unique_ptr<RecordReadAhead>(new RecordReadAhead(std::move(*scanner), std::move(prepare)));
}

RecordReadAhead::RecordReadAhead(fsutil::LineScanner scanner, Prepare prepare)
    : scanner_(std::move(scanner)), prepare_(std::move(prepare)), reader_([this] { Read(); }) {}

RecordReadAhead::~RecordReadAhead() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  reader_.join();
}

void RecordReadAhead::Read() {
  for (std::uint64_t line_number = 1;; ++line_number) {
    auto line = scanner_.Next();
    if (!line) {
      Hand({.ended = Fail(line.error())});
      return;
    }
    if (!line->has_value()) {
      Hand({});
      return;
    }
    if ((*line)->empty()) continue;
    const std::size_t bytes = (*line)->size();
    if (!Hand({.line = Decode(**line, line_number), .bytes = bytes, .line_number = line_number})) return;
  }
}

RecordReadAhead::Line RecordReadAhead::Decode(std::string_view text, std::uint64_t line_number) const {
  Result<InventoryRecord> record = DecodeInventoryRecord(text);
  if (!record) return Fail(record.error());
  std::shared_ptr<PreparedRecord> prepared = prepare_ ? prepare_(*record) : nullptr;
  return ReadRecord{.record = std::move(*record), .prepared = std::move(prepared), .line = line_number};
}

bool RecordReadAhead::Hand(Item item) {
  std::vector<ReadRecord> to_free;
  std::unique_lock lock(mutex_);
  to_free.swap(released_);
  if (!to_free.empty()) {
    lock.unlock();
    to_free.clear();
    lock.lock();
  }
  reader_waiting_ = true;
  changed_.wait(lock, [&] { return stopping_ || items_.empty() || !IsFull(items_.size(), queued_bytes_); });
  reader_waiting_ = false;
  if (stopping_) return false;
  queued_bytes_ += item.bytes;
  items_.push_back(std::move(item));
  if (taker_waiting_) changed_.notify_all();
  return true;
}

Result<std::optional<RecordReadAhead::Line>> RecordReadAhead::Next() {
  std::unique_lock lock(mutex_);
  taker_waiting_ = true;
  changed_.wait(lock, [&] { return !items_.empty(); });
  taker_waiting_ = false;
  Item& front = items_.front();
  if (!front.line) {
    // The end stays queued: asking again gives the same answer.
    if (!front.ended) return Fail(front.ended.error());
    return std::nullopt;
  }
  std::optional<Line> line = std::move(front.line);
  queued_bytes_ -= front.bytes;
  bytes_taken_ += front.bytes + 1;
  line_number_ = front.line_number;
  items_.pop_front();
  if (reader_waiting_ && HasRoomToRefill(items_.size(), queued_bytes_)) changed_.notify_all();
  // In place: a Line is itself a Result, and converting it would turn a line
  // that failed to decode into a failed stream.
  return Result<std::optional<Line>>(std::in_place, std::move(line));
}

void RecordReadAhead::Release(ReadRecord done) {
  std::lock_guard lock(mutex_);
  released_.push_back(std::move(done));
}

}  // namespace vx8importer
