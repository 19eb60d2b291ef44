// The journal of the records in flight: what a next run reads back of it
// (the records begun and not finished), whatever the last run's end tore.

#include "vx8importer/inventory/records_in_flight.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "log_capture.h"
#include "scratch_dir.h"

namespace vx8importer {
namespace {

KeyedDocument Keys(const char* collection, const char* device_id) {
  document::Bson filter = document::NewBson();
  BSON_APPEND_UTF8(filter.get(), "accountID", "65f0a1b2c3d4e5f60718293a");
  BSON_APPEND_UTF8(filter.get(), "deviceID", device_id);
  return {"pmp_device", collection, std::move(filter)};
}

// The device IDs of the unfinished records, by their first document.
std::vector<std::string> UnfinishedDevices(const RecordsInFlight& journal) {
  std::vector<std::string> devices;
  for (const UnfinishedRecord& record : journal.unfinished()) {
    bson_iter_t id;
    EXPECT_TRUE(bson_iter_init_find(&id, record.front().filter.get(), "deviceID"));
    devices.emplace_back(bson_iter_utf8(&id, nullptr));
  }
  return devices;
}

class RecordsInFlightTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dir = testsupport::ScratchDir::Create("records-in-flight");
    ASSERT_TRUE(dir) << dir.error().message();
    dir_ = std::move(*dir);
    path_ = dir_->File("vx8importer.journal");
  }
  std::unique_ptr<RecordsInFlight> Open() {
    auto journal = RecordsInFlight::Open(path_);
    EXPECT_TRUE(journal) << journal.error().message();
    return journal ? std::move(*journal) : nullptr;
  }
  // One run: begins the devices, finishes those marked, then ends.
  void Run(const std::vector<std::pair<const char*, bool>>& devices) {
    auto journal = Open();
    ASSERT_NE(journal, nullptr);
    for (const auto& [device, finished] : devices) {
      std::vector<KeyedDocument> keys;
      keys.push_back(Keys("qj4_devices", device));
      keys.push_back(Keys("qj4_licenses", device));
      auto entry = journal->Begin(keys);
      ASSERT_TRUE(entry) << entry.error().message();
      if (finished) {
        ASSERT_TRUE(journal->Finish(*entry));
      }
    }
  }
  void Append(const std::string& text) { std::ofstream(path_, std::ios::app) << text; }

  std::unique_ptr<testsupport::ScratchDir> dir_;
  std::string path_;
};

TEST_F(RecordsInFlightTest, TheNextRunFindsTheRecordsBegunAndNotFinishedWithTheirKeys) {
  Run({{"dev-1", true}, {"dev-2", false}, {"dev-3", true}, {"dev-4", false}});
  auto next = Open();
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(UnfinishedDevices(*next), (std::vector<std::string>{"dev-2", "dev-4"}));
  const UnfinishedRecord& record = next->unfinished().front();
  ASSERT_EQ(record.size(), 2u);
  EXPECT_EQ(record[1].database, "pmp_device");
  EXPECT_EQ(record[1].collection, "qj4_licenses");

  // Emptied once handled: the run after finds nothing of the run before.
  ASSERT_TRUE(next->Restart());
  EXPECT_TRUE(next->unfinished().empty());
  next.reset();
  auto after = Open();
  ASSERT_NE(after, nullptr);
  EXPECT_TRUE(after->unfinished().empty());
}

// What the end of a run can leave at the journal's end, and lines no run of
// this tool writes, after one unfinished record: a torn "end" leaves it
// unfinished (imported afresh); a torn "begin" or an unreadable line is
// ignored, never a reason to delete by keys it does not hold nor to take a
// record as finished.
TEST_F(RecordsInFlightTest, TornAndUnreadableLinesAreIgnored) {
  const struct {
    const char* name;
    std::string appended;
  } cases[] = {
      {"torn end", "end 1"},
      {"torn begin",
       R"(begin 2 {"documents":[{"database":"pmp_device","collection":"qj4_devices","filter":{"deviceID":"dev-9")"},
      {"begin without keys", "begin 2 {\"documents\":[]}\nbegin 3\n"},
      {"a filter with no key",
       R"(begin 2 {"documents":[{"database":"pmp_device","collection":"qj4_devices","filter":{}}]})"
       "\n"},
      {"not a line of this journal", "resume dev-1\nend x\nend 1 2\n{}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path_);
    Run({{"dev-1", false}});
    Append(c.appended);
    auto next = Open();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(UnfinishedDevices(*next), std::vector<std::string>{"dev-1"});
  }
}

// A journal damaged throughout warns of its first unreadable lines and
// counts the rest in one line, so the log does not take its size.
TEST_F(RecordsInFlightTest, UnreadableLinesAreWarnedOfUpToTenAndCounted) {
  Run({{"dev-1", false}});
  for (int i = 0; i < 25; ++i) Append("resume dev-" + std::to_string(i) + "\n");
  std::unique_ptr<RecordsInFlight> next;
  const std::vector<std::string> lines = testsupport::CaptureLogLines([&] { next = Open(); });
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(UnfinishedDevices(*next), std::vector<std::string>{"dev-1"});
  std::vector<std::int64_t> warned;
  std::optional<std::int64_t> more;
  for (const std::string& text : lines) {
    const nlohmann::json line = nlohmann::json::parse(text);
    EXPECT_EQ(line["level"], "warn") << text;
    if (line["msg"] == "Ignoring an unreadable line of the records journal") warned.push_back(line["line"]);
    if (line["msg"] == "Ignoring more unreadable lines of the records journal") more = line["more"];
  }
  EXPECT_EQ(warned, (std::vector<std::int64_t>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(more, 15);
}

// The instance workers share one journal: no line of one thread is cut by
// another's.
TEST_F(RecordsInFlightTest, RecordsBegunOnManyThreadsAreReadBackWhole) {
  constexpr int kThreads = 8;
  constexpr int kRecords = 200;
  {
    auto journal = Open();
    ASSERT_NE(journal, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&journal, t] {
        for (int i = 0; i < kRecords; ++i) {
          const std::string device = "dev-" + std::to_string(t) + "-" + std::to_string(i);
          std::vector<KeyedDocument> keys;
          keys.push_back(Keys("qj4_devices", device.c_str()));
          auto entry = journal->Begin(keys);
          ASSERT_TRUE(entry);
          if (i % 2 == 0) {
            ASSERT_TRUE(journal->Finish(*entry));
          }
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
  }
  auto next = Open();
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->unfinished().size(), static_cast<std::size_t>(kThreads * kRecords / 2));
}

TEST_F(RecordsInFlightTest, AJournalThatCannotBeOpenedFailsNamingTheFile) {
  std::filesystem::create_symlink(dir_->File("elsewhere"), path_);
  auto journal = RecordsInFlight::Open(path_);
  ASSERT_FALSE(journal);
  EXPECT_NE(journal.error().message().find(path_), std::string::npos) << journal.error().message();
}

}  // namespace
}  // namespace vx8importer
