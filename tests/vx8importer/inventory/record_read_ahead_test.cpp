// The reading thread ahead of the inventory import, on real files: lines come
// out in file order whatever the queue's bounds, each line's decoding error in
// its place, a read error after every line before it, records prepared and
// freed on the reading thread, and a reader that reads no further than the
// queue's bounds and stops when the stream is left early.

#include "vx8importer/inventory/record_read_ahead.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <new>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "errors/caught.h"
#include "errors/error.h"
#include "inventory_folder.h"

namespace vx8importer {
namespace {

class RecordReadAheadTest : public testing::InventoryFolderTest {
 protected:
  std::string Path() const { return root_ + "/data/instance.json"; }

  // What the stream gives, a line each: the record's "n", "unreadable" for a
  // line that is not a record, and "error" for the read error that ends it.
  std::vector<std::string> Drain(RecordReadAhead& lines) const {
    std::vector<std::string> seen;
    for (;;) {
      auto line = lines.Next();
      if (!line) {
        seen.push_back("error");
        return seen;
      }
      if (!line->has_value()) return seen;
      const RecordReadAhead::Line& record = **line;
      seen.push_back(record ? std::to_string(record->record.at("n").get<int>()) : "unreadable");
    }
  }
};

// A small budget, so that lines of tests fill it.
constexpr std::size_t kTestBudget = 1 << 20;

TEST_F(RecordReadAheadTest, GivesEveryLineInFileOrderAcrossTheQueuesBounds) {
  // Far more lines than the queue holds, and lines long enough that the
  // budget also fills; every seventh line is not JSON and every eleventh is
  // empty.
  const std::string padding(kTestBudget / 16, 'x');
  std::string content;
  std::vector<std::string> expected;
  for (int n = 0; n < 5 * static_cast<int>(RecordReadAhead::kMaxLines); ++n) {
    if (n % 11 == 0) {
      content += "\n";
    } else if (n % 7 == 0) {
      content += "{\"n\":\n";
      expected.push_back("unreadable");
    } else {
      const std::string pad = n % 3 == 0 ? padding : "";
      content += fmt::format("{{\"n\":{},\"pad\":\"{}\"}}\n", n, pad);
      expected.push_back(std::to_string(n));
    }
  }
  WriteFile("data/instance.json", content);

  auto lines = RecordReadAhead::Open(Path(), 2 * kTestBudget, {}, kTestBudget);
  ASSERT_TRUE(lines.has_value()) << lines.error().message();
  EXPECT_EQ(Drain(**lines), expected);
  // The end stays the end.
  auto after = (*lines)->Next();
  ASSERT_TRUE(after.has_value());
  EXPECT_FALSE(after->has_value());
}

// What a preparation made of one record, and the thread it ran on.
struct Marked : PreparedRecord {
  explicit Marked(int record_n) : n(record_n), thread(std::this_thread::get_id()) {}
  std::vector<PreparedDocument> Documents() const override { return {}; }
  int n;
  std::thread::id thread;
};

TEST_F(RecordReadAheadTest, PreparesEachRecordOnTheReadingThreadAndHandsItOverWithItsRecord) {
  std::string content;
  int written = 0;
  for (int n = 0; n < 3 * static_cast<int>(RecordReadAhead::kMaxLines); ++n) {
    if (n % 5 == 4) {
      content += "not a record\n";
    } else {
      content += fmt::format("{{\"n\":{}}}\n", n);
      ++written;
    }
  }
  WriteFile("data/instance.json", content);
  int prepared_count = 0;  // on the reading thread only
  auto lines = RecordReadAhead::Open(Path(), 64, [&](const InventoryRecord& record) {
    ++prepared_count;
    const int n = record.at("n").get<int>();
    return n % 3 == 0 ? nullptr : std::make_shared<Marked>(n);
  });
  ASSERT_TRUE(lines.has_value()) << lines.error().message();

  int records = 0;
  for (;;) {
    auto line = (*lines)->Next();
    ASSERT_TRUE(line.has_value()) << line.error().message();
    if (!line->has_value()) break;
    if (!**line) continue;
    ++records;
    const RecordReadAhead::ReadRecord& read = ***line;
    const int n = read.record.at("n").get<int>();
    if (n % 3 == 0) {
      EXPECT_EQ(read.prepared, nullptr) << n;
      continue;
    }
    const auto* marked = dynamic_cast<const Marked*>(read.prepared.get());
    ASSERT_NE(marked, nullptr) << n;
    EXPECT_EQ(marked->n, n);
    EXPECT_NE(marked->thread, std::this_thread::get_id()) << n;
  }
  lines->reset();  // the reading thread is done with the count
  EXPECT_EQ(records, written);
  EXPECT_EQ(prepared_count, written);
}

// Notes the thread it is freed on.
struct FreedOn : PreparedRecord {
  FreedOn(std::mutex& guard, std::vector<std::thread::id>& freed_on) : mutex(guard), threads(freed_on) {}
  std::vector<PreparedDocument> Documents() const override { return {}; }
  ~FreedOn() override {
    std::lock_guard lock(mutex);
    threads.push_back(std::this_thread::get_id());
  }
  std::mutex& mutex;
  std::vector<std::thread::id>& threads;
};

TEST_F(RecordReadAheadTest, ReleasedRecordsAreFreedOnTheReadingThread) {
  std::string content;
  const int count = 3 * static_cast<int>(RecordReadAhead::kMaxLines);
  for (int n = 0; n < count; ++n) content += fmt::format("{{\"n\":{}}}\n", n);
  WriteFile("data/instance.json", content);
  std::mutex mutex;
  std::vector<std::thread::id> freed_on;
  auto lines = RecordReadAhead::Open(Path(), 64, [&](const InventoryRecord&) {
    return std::make_shared<FreedOn>(mutex, freed_on);
  });
  ASSERT_TRUE(lines.has_value()) << lines.error().message();

  for (;;) {
    auto line = (*lines)->Next();
    ASSERT_TRUE(line.has_value() && (!line->has_value() || **line));
    if (!line->has_value()) break;
    (*lines)->Release(std::move(***line));
  }
  lines->reset();

  // The reader frees what was released each time it hands a line over; what
  // is released after its last hand-over (the end of the file) is freed with
  // the stream: at most the lines queued then and the one being worked on.
  ASSERT_EQ(freed_on.size(), static_cast<std::size_t>(count));
  EXPECT_NE(freed_on.front(), std::this_thread::get_id());
  EXPECT_LE(std::count(freed_on.begin(), freed_on.end(), std::this_thread::get_id()),
            static_cast<std::ptrdiff_t>(RecordReadAhead::kMaxLines + 1));
}

TEST_F(RecordReadAheadTest, AReadErrorComesAfterTheLinesBeforeItAndStays) {
  WriteFile("data/instance.json", "{\"n\":1}\n{\"n\":2}\n" + std::string(100, 'x') + "\n{\"n\":4}\n");

  auto lines = RecordReadAhead::Open(Path(), 64);
  ASSERT_TRUE(lines.has_value()) << lines.error().message();
  EXPECT_EQ(Drain(**lines), (std::vector<std::string>{"1", "2", "error"}));
  auto again = (*lines)->Next();
  ASSERT_FALSE(again.has_value());
  EXPECT_TRUE(errors::Is(again.error(), fsutil::ErrLineTooLong)) << again.error().message();
}

// A preparer that throws (here as when memory runs out) ends the stream
// after the lines before it, as a read error does, instead of the process.
TEST_F(RecordReadAheadTest, AnExceptionOnTheReadingThreadEndsTheStreamAfterTheLinesBeforeIt) {
  WriteFile("data/instance.json", "{\"n\":1}\n{\"n\":2}\n{\"n\":3}\n{\"n\":4}\n");

  auto lines = RecordReadAhead::Open(Path(), 64, [](const InventoryRecord& record) -> std::shared_ptr<PreparedRecord> {
    if (record.at("n").get<int>() == 3) throw std::bad_alloc();
    return nullptr;
  });
  ASSERT_TRUE(lines.has_value()) << lines.error().message();
  EXPECT_EQ(Drain(**lines), (std::vector<std::string>{"1", "2", "error"}));
  auto again = (*lines)->Next();
  ASSERT_FALSE(again.has_value());
  EXPECT_TRUE(errors::Is(again.error(), errors::ErrOutOfMemory)) << again.error().message();
}

TEST_F(RecordReadAheadTest, AMissingFileFailsWhenOpened) {
  auto lines = RecordReadAhead::Open(Path(), 64);
  ASSERT_FALSE(lines.has_value());
  EXPECT_EQ(lines.error().message(), "open " + Path() + ": No such file or directory");
}

// The record {"n":<n>,"pad":"x…"}, padded to `size` bytes when shorter.
std::string PaddedRecord(int n, std::size_t size) {
  std::string text = fmt::format("{{\"n\":{},\"pad\":\"", n);
  text.append(size > text.size() + 2 ? size - text.size() - 2 : 0, 'x');
  return text + "\"}";
}

TEST_F(RecordReadAheadTest, LeavingTheStreamEarlyStopsTheReader) {
  // The reader fills the queue or the budget and waits for room that never
  // comes; letting the stream go must still end it. One line is taken (and
  // held), the most that the bound allows besides waits behind it, and the
  // reader has made one more that finds no room: every line it made, it
  // prepared.
  struct Case {
    const char* name;
    std::size_t line_size;
    std::size_t held;  // the most lines taken or queued before the reader stops
  };
  // Lines just over a quarter of the budget: three fit, a fourth does not.
  constexpr std::size_t kQuarterLine = kTestBudget / 4 + 1;
  const Case cases[] = {
      {"short lines, bound by their count", 0, RecordReadAhead::kMaxLines},
      {"long lines, bound by the budget", kQuarterLine, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string content;
    for (int n = 0; n < 4 * static_cast<int>(c.held + 2); ++n) content += PaddedRecord(n, c.line_size) + "\n";
    WriteFile("data/instance.json", content);
    std::atomic<std::size_t> prepared{0};
    auto lines = RecordReadAhead::Open(
        Path(), kTestBudget,
        [&](const InventoryRecord&) -> std::shared_ptr<PreparedRecord> {
          ++prepared;
          return nullptr;
        },
        kTestBudget);
    ASSERT_TRUE(lines.has_value()) << lines.error().message();
    auto first = (*lines)->Next();
    ASSERT_TRUE(first.has_value() && first->has_value() && **first);
    EXPECT_EQ((**first)->record.at("n"), 0);

    // Reading ahead always goes this far: the bound and one more line.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (prepared.load() < c.held + 1 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GE(prepared.load(), c.held + 1);
    // A moment more, in which a reader that ignored the bound would read on.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    lines->reset();
    EXPECT_LE(prepared.load(), c.held + 2);
  }
}

}  // namespace
}  // namespace vx8importer

namespace vx8importer {
namespace {

// Waits up to a minute for `count` to reach `least`, then a moment more, in
// which a reader that ignored the budget would read on; its value then.
std::size_t SettledAt(const std::atomic<std::size_t>& count, std::size_t least) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (count.load() < least && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return count.load();
}

// A record larger than the whole budget is read once nothing else is held,
// and nothing is read beside it until it goes; a line whose decoded form
// alone would pass the budget is not a record, and says why.
TEST_F(RecordReadAheadTest, ARecordLargerThanTheBudgetGoesThroughAlone) {
  std::string blown_up = "[";
  for (std::size_t i = 0; i < kTestBudget / 32; ++i) blown_up += "{},";
  blown_up += "{}]";
  ASSERT_LT(blown_up.size(), kTestBudget / 8) << "a short line";
  WriteFile("data/instance.json", PaddedRecord(0, 100) + "\n" + PaddedRecord(1, kTestBudget + kTestBudget / 2) +
                                      "\n" + PaddedRecord(2, 100) + "\n{\"list\":" + blown_up + "}\n" +
                                      PaddedRecord(4, 100) + "\n");
  std::atomic<std::size_t> prepared{0};
  auto lines = RecordReadAhead::Open(
      Path(), 4 * kTestBudget,
      [&](const InventoryRecord&) -> std::shared_ptr<PreparedRecord> {
        ++prepared;
        return nullptr;
      },
      kTestBudget);
  ASSERT_TRUE(lines.has_value()) << lines.error().message();

  std::optional<RecordReadAhead::Line> first = (*lines)->Next().value();
  ASSERT_TRUE(first && *first);
  // The large one is made, and waits for the first to go.
  EXPECT_EQ(SettledAt(prepared, 2), 2u);
  first.reset();
  std::optional<RecordReadAhead::Line> large = (*lines)->Next().value();
  ASSERT_TRUE(large && *large);
  EXPECT_EQ((**large).record.at("n"), 1);
  // The third is made and waits for the large one to go.
  EXPECT_EQ(SettledAt(prepared, 3), 3u);
  large.reset();

  std::optional<RecordReadAhead::Line> third = (*lines)->Next().value();
  ASSERT_TRUE(third && *third);
  EXPECT_EQ((**third).record.at("n"), 2);
  third.reset();
  std::optional<RecordReadAhead::Line> refused = (*lines)->Next().value();
  ASSERT_TRUE(refused && !*refused);
  EXPECT_TRUE(errors::Is(refused->error(), ErrRecordTooLarge)) << refused->error().message();
  EXPECT_THAT(refused->error().message(),
              ::testing::MatchesRegex("record too large in memory: more than 1048576 bytes at position [0-9]+ of " +
                                      std::to_string(blown_up.size() + 9)));
  std::optional<RecordReadAhead::Line> last = (*lines)->Next().value();
  ASSERT_TRUE(last && *last);
  EXPECT_EQ((**last).record.at("n"), 4);
}

}  // namespace
}  // namespace vx8importer
