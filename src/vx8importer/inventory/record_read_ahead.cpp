#include "vx8importer/inventory/record_read_ahead.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "errors/caught.h"

namespace vx8importer {
namespace {

// A reader that waits for room is woken only once the queue has drained to
// half, so a taker that keeps pace costs one wake-up per many lines instead
// of one per line.
constexpr std::size_t kRefillAt = RecordReadAhead::kMaxLines / 2;

// What was prepared from a record, and what its import holds besides while
// it runs, take about four times its documents: the documents themselves,
// the typed record they were built from, the driver's copy of each as it is
// sent, and each document read back.
std::size_t PreparedBytes(const PreparedRecord* prepared) {
  std::size_t bytes = 0;
  if (prepared == nullptr) return bytes;
  for (const PreparedDocument& document : prepared->Documents()) {
    if (document.filter != nullptr) bytes += document.filter->len;
    if (document.document != nullptr) bytes += document.document->len;
  }
  return 4 * bytes;
}

// A line decodes to a few times its length at most, unless it is made to
// blow up (thousands of "{}"); a record of more than the budget that also
// takes more than this many times its line is refused rather than read.
constexpr std::size_t kDecodedPerLineByte = 4;

}  // namespace

Result<std::unique_ptr<RecordReadAhead>> RecordReadAhead::Open(const std::string& path, std::size_t line_limit,
                                                                Prepare prepare, std::size_t budget_bytes) {
  auto scanner = fsutil::LineScanner::Open(path, line_limit);
  if (!scanner) return Fail(scanner.error());
  try {
    return std::unique_ptr<RecordReadAhead>(new RecordReadAhead(std::move(*scanner), std::move(prepare), budget_bytes));
  } catch (const std::system_error& error) {
    return Fail(fmt::format("start the reading thread of {}: {}", path, error.code().message()));
  }
}

RecordReadAhead::RecordReadAhead(fsutil::LineScanner scanner, Prepare prepare, std::size_t budget_bytes)
    : scanner_(std::move(scanner)),
      prepare_(std::move(prepare)),
      budget_(workers::ByteBudget::Make(budget_bytes)),
      reader_([this] { Read(); }) {}

RecordReadAhead::~RecordReadAhead() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  budget_->Nudge();
  reader_.join();
}

void RecordReadAhead::Read() {
  try {
    ReadLines();
  } catch (...) {
    // Not through Hand: queueing may need the memory that just ran out.
    errors::Error thrown = errors::CaughtException();
    {
      std::lock_guard lock(mutex_);
      thrown_ = std::move(thrown);
    }
    changed_.notify_all();
  }
}

void RecordReadAhead::ReadLines() {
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
    std::size_t bytes = 0;
    Line decoded = Decode(**line, line_number, bytes);
    if (decoded && !Budget(*decoded, bytes)) return;
    if (!Hand({.line = std::move(decoded), .bytes = (*line)->size(), .line_number = line_number})) return;
  }
}

RecordReadAhead::Line RecordReadAhead::Decode(std::string_view text, std::uint64_t line_number,
                                              std::size_t& bytes) const {
  RecordMemory memory{.limit = std::max(budget_->limit(), kDecodedPerLineByte * text.size())};
  Result<InventoryRecord> record = DecodeInventoryRecord(text, &memory);
  if (!record) return Fail(record.error());
  std::shared_ptr<PreparedRecord> prepared = prepare_ ? prepare_(*record) : nullptr;
  bytes = memory.used + PreparedBytes(prepared.get());
  return ReadRecord{.record = std::move(*record), .prepared = std::move(prepared), .line = line_number};
}

bool RecordReadAhead::Budget(ReadRecord& read, std::size_t bytes) {
  for (;;) {
    FreeReleased();
    const std::uint64_t seen = budget_->changes();
    if (auto share = budget_->TryTake(bytes)) {
      read.share = std::move(*share);
      return true;
    }
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return false;
    }
    budget_->WaitPast(seen);
  }
}

void RecordReadAhead::FreeReleased() {
  std::vector<ReadRecord> to_free;
  {
    std::lock_guard lock(mutex_);
    to_free.swap(released_);
  }
}

bool RecordReadAhead::Hand(Item item) {
  FreeReleased();
  std::unique_lock lock(mutex_);
  reader_waiting_ = true;
  changed_.wait(lock, [&] { return stopping_ || items_.size() < kMaxLines; });
  reader_waiting_ = false;
  if (stopping_) return false;
  items_.push_back(std::move(item));
  if (taker_waiting_) changed_.notify_all();
  return true;
}

Result<std::optional<RecordReadAhead::Line>> RecordReadAhead::Next() {
  std::unique_lock lock(mutex_);
  taker_waiting_ = true;
  changed_.wait(lock, [&] { return !items_.empty() || thrown_; });
  taker_waiting_ = false;
  if (items_.empty()) return Fail(*thrown_);
  Item& front = items_.front();
  if (!front.line) {
    // The end stays queued: asking again gives the same answer.
    if (!front.ended) return Fail(front.ended.error());
    return std::nullopt;
  }
  std::optional<Line> line = std::move(front.line);
  bytes_taken_ += front.bytes + 1;
  line_number_ = front.line_number;
  items_.pop_front();
  if (reader_waiting_ && items_.size() <= kRefillAt) changed_.notify_all();
  // In place: a Line is itself a Result, and converting it would turn a line
  // that failed to decode into a failed stream.
  return Result<std::optional<Line>>(std::in_place, std::move(line));
}

void RecordReadAhead::Release(ReadRecord done) {
  {
    std::lock_guard lock(mutex_);
    released_.push_back(std::move(done));
  }
  // A reader waiting for the budget frees it, and its share comes back.
  budget_->Nudge();
}

}  // namespace vx8importer
