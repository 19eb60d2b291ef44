// The progress line against a clock the test moves: when a line comes, what
// it says, and that a short import says nothing.

#include "vx8importer/inventory/progress_meter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "products_log_capture.h"

namespace vx8importer {
namespace {

using std::chrono::seconds;
using testing::CaptureLog;

class ProgressMeterTest : public ::testing::Test {
 protected:
  // With `line`, the terminal line's texts are kept in `drawn`.
  ProgressMeter Meter(bool line = false) {
    ProgressLine draw;
    if (line) draw = [drawn = drawn_](std::string_view text) { drawn->emplace_back(text); };
    return ProgressMeter([clock = clock_] { return *clock; }, seconds(5), draw);
  }
  void Advance(seconds by) { *clock_ += by; }
  // `count` records of `bytes` each, the clock standing still.
  void Records(ProgressMeter& meter, int count, std::uint64_t bytes = 10) {
    for (int i = 0; i < count; ++i) meter.RecordDone(read_ += bytes);
  }

  std::uint64_t read_ = 0;
  std::shared_ptr<std::vector<std::string>> drawn_ = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<ProgressMeter::TimePoint> clock_ = std::make_shared<ProgressMeter::TimePoint>();
};

TEST_F(ProgressMeterTest, ShortImportLogsNothing) {
  ProgressMeter meter = Meter();
  auto log = CaptureLog([&] {
    read_ = 0;
    meter.StartFile("/data/instance.json", 4000);
    Advance(seconds(4));
    Records(meter, 1000);
    meter.StartUpload("/vpack/kiosk", 100);
    meter.BytesDone(100);
  });
  EXPECT_TRUE(log.empty()) << testing::AllText(log);
}

TEST_F(ProgressMeterTest, RecordLinesAtMostOneAnIntervalWithFileCountAndRate) {
  ProgressMeter meter = Meter();
  auto log = CaptureLog([&] {
    read_ = 0;
    meter.StartFile("/data/instance.json", 4000);
    Advance(seconds(6));
    Records(meter, 120);  // due at the first clock read, the 16th record; once
    Advance(seconds(2));
    Records(meter, 64);   // not due again yet
    Advance(seconds(3));
    Records(meter, 16);   // due at the next clock read, the 192nd record
  });
  ASSERT_EQ(log.size(), 2u) << testing::AllText(log);
  EXPECT_EQ(log[0].msg, "Import progress");
  EXPECT_EQ(log[0].entry["file"], "/data/instance.json");
  EXPECT_EQ(log[0].entry["records"], 16);
  EXPECT_EQ(log[0].entry["recordsPerSecond"], 16 / 6);
  // 160 of 4000 bytes in 6 s: 4 %, 144 s to go.
  EXPECT_EQ(log[0].entry["percent"], 4);
  EXPECT_EQ(log[0].entry["eta"], 144);
  EXPECT_EQ(log[1].entry["records"], 192);
  EXPECT_EQ(log[1].entry["recordsPerSecond"], 192 / 11);
  EXPECT_EQ(log[1].entry["percent"], 48);
  EXPECT_EQ(log[1].entry["eta"], 12);  // 11 s * (4000 - 1920) / 1920
}

TEST_F(ProgressMeterTest, UploadLinesGiveBytesDoneOfTheTotal) {
  ProgressMeter meter = Meter();
  auto log = CaptureLog([&] {
    read_ = 0;
    meter.StartFile("/data/group.json", 30);
    Records(meter, 3);
    Advance(seconds(5));
    meter.StartUpload("/vpack/zncore", 3000);  // due at once: the upload's first line
    meter.BytesDone(1000);                     // not due
    Advance(seconds(5));
    meter.BytesDone(1500);
  });
  ASSERT_EQ(log.size(), 2u) << testing::AllText(log);
  EXPECT_EQ(log[0].entry["folder"], "/vpack/zncore");
  EXPECT_EQ(log[0].entry["bytesDone"], 0);
  EXPECT_EQ(log[0].entry["bytesTotal"], 3000);
  EXPECT_EQ(log[0].entry["percent"], 0);
  EXPECT_TRUE(log[0].entry["eta"].is_null()) << "no pace yet";
  EXPECT_FALSE(log[0].entry.contains("records"));
  EXPECT_EQ(log[1].entry["bytesDone"], 2500);
  EXPECT_EQ(log[1].entry["percent"], 83);
  EXPECT_EQ(log[1].entry["eta"], 1);  // 5 s * 500 / 2500
}

TEST_F(ProgressMeterTest, TheTerminalLineIsRedrawnEverySecondAndClearedAtTheEnd) {
  {
    ProgressMeter meter = Meter(/*line=*/true);
    CaptureLog([&] {
      meter.StartFile("/data/instance.json", 1000);
      Records(meter, 16);  // before the first interval: nothing
      Advance(seconds(5));
      Records(meter, 16);
      Records(meter, 16);  // the same second: not again
      Advance(seconds(1));
      Records(meter, 16);
    });
    ASSERT_EQ(*drawn_, (std::vector<std::string>{"/data/instance.json: 32 records, 32%, about 11 s left",
                                                  "/data/instance.json: 64 records, 64%, about 3 s left"}));
  }
  EXPECT_EQ(drawn_->back(), "") << "the meter clears its line as it goes";
}

TEST_F(ProgressMeterTest, AMeterThatNeverDrewLeavesTheTerminalAlone) {
  {
    ProgressMeter meter = Meter(/*line=*/true);
    meter.StartFile("/data/instance.json", 1000);
    Records(meter, 16);
  }
  EXPECT_TRUE(drawn_->empty());
}

}  // namespace
}  // namespace vx8importer
