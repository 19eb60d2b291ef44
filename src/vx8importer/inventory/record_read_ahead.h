#pragma once

// Reads an inventory file ahead of its import, on a thread of its own. A
// record's import spends most of its time waiting for the store's answers;
// meanwhile this thread reads, checks and decodes the next lines, and has
// their importers prepare them (ProductImporter::Prepare), so the
// importing thread finds them ready. Everything the importing thread does with
// them (logging, counting, store calls) stays on that thread and in file
// order: the lines come out as reading them in place would give them, each
// line's decoding error in its place, and a read error after every line
// before it.
//
// Memory: every record read holds a share of one byte budget (what its
// decoded form and what was prepared from it take, about) until it is freed,
// wherever it is then: waiting here, on the importing thread, queued for or
// on a worker. The reading thread reads on only while the next record fits
// in what is left, so everything in flight stays within the budget, however
// long the file and however many workers; a record larger than the whole
// budget is still read, once nothing else is held, and goes through alone.
// A line whose decoded form would take more than the budget and more than a
// few times the line's own length (a short text can decode to tens of times
// its size) is not a record: its error says so. At most kMaxLines lines wait
// here at once.
//
// Should the reading thread meet an exception (memory used up while decoding
// or preparing, a fault of a preparer), the stream ends there: after the
// lines read before it, Next fails with it (errors/caught.h).

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "commons/fsutil/line_scanner.h"
#include "commons/workers/byte_budget.h"
#include "errors/error.h"
#include "vx8importer/inventory/inventory_record.h"
#include "vx8importer/inventory/product_importer.h"

namespace vx8importer {

class RecordReadAhead {
 public:
  // A record as read, with what was prepared from it (null when nothing was).
  struct ReadRecord {
    // First, so it comes back after what it pays for is freed.
    workers::ByteBudget::Share share;
    InventoryRecord record;
    std::shared_ptr<PreparedRecord> prepared;
    std::uint64_t line = 0;  // its line in the file, from 1, blank lines counted
  };
  // A line that is not empty: its record, or why it is not one.
  using Line = Result<ReadRecord>;
  // Works out what can be done ahead for one decoded record; runs on the
  // reading thread.
  using Prepare = std::function<std::shared_ptr<PreparedRecord>(const InventoryRecord&)>;

  static constexpr std::size_t kMaxLines = 64;
  // The budget of everything in flight, unless Open is given another.
  static constexpr std::size_t kBudgetBytes = 64 << 20;

  // Opens `path` on the calling thread (so a missing file fails here, with
  // the line scanner's error) and starts reading ahead; lines are at most
  // `line_limit` bytes, as for fsutil::LineScanner. Each decoded record goes
  // through `prepare`, when given. A thread that cannot be started fails.
  static Result<std::unique_ptr<RecordReadAhead>> Open(const std::string& path, std::size_t line_limit,
                                                       Prepare prepare = {},
                                                       std::size_t budget_bytes = kBudgetBytes);

  // Stops reading, whatever is left of the file, and waits for the thread.
  ~RecordReadAhead();
  RecordReadAhead(const RecordReadAhead&) = delete;
  RecordReadAhead& operator=(const RecordReadAhead&) = delete;

  // The next line that is not empty; none at the end of the file. A file that
  // cannot be read further, or a line too long, is an error and ends the
  // stream. Called from one thread.
  Result<std::optional<Line>> Next();

  // Takes back a record that is done with, to be freed on the reading
  // thread: taking apart a decoded record and what was prepared from it costs
  // about as much as the client's side of a store call, and the reading
  // thread has time to spare. Its share of the budget comes back then.
  void Release(ReadRecord done);

  // The bytes of the lines Next has given so far, a line break each
  // included (blank lines passed over are not counted): how far into the
  // file the import is. Called from the thread that calls Next.
  std::uint64_t bytes_taken() const { return bytes_taken_; }
  // The line in the file, from 1, of the line Next gave last (a record's or
  // one that is not a record). Called from the thread that calls Next.
  std::uint64_t line_number() const { return line_number_; }

 private:
  // What the reading thread hands over: a line, or the end of the stream
  // (none for the end of the file, or the error that ended it).
  struct Item {
    std::optional<Line> line;
    Status ended;
    std::size_t bytes = 0;  // the line's
    std::uint64_t line_number = 0;
  };

  RecordReadAhead(fsutil::LineScanner scanner, Prepare prepare, std::size_t budget_bytes);
  // The reading thread: ReadLines, and the end of the stream should it throw.
  void Read();
  void ReadLines();
  // The line's record, and in `bytes` what it and what was prepared from it
  // take.
  Line Decode(std::string_view text, std::uint64_t line_number, std::size_t& bytes) const;
  // Waits until `bytes` fit in the budget and gives `read` its share, freeing
  // what was released meanwhile; false once the reader is told to stop.
  bool Budget(ReadRecord& read, std::size_t bytes);
  void FreeReleased();
  // False once the reader is told to stop.
  bool Hand(Item item);

  fsutil::LineScanner scanner_;  // the reading thread's alone
  Prepare prepare_;
  std::shared_ptr<workers::ByteBudget> budget_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Item> items_;
  std::optional<errors::Error> thrown_;  // ends the stream after items_
  std::vector<ReadRecord> released_;  // at most about a queue's worth
  bool stopping_ = false;
  bool reader_waiting_ = false;
  bool taker_waiting_ = false;
  std::uint64_t bytes_taken_ = 0;  // the taking thread's alone
  std::uint64_t line_number_ = 0;  // the taking thread's alone
  // Last, so it starts after everything it uses.
  std::thread reader_;
};

}  // namespace vx8importer
