// The progress line against a clock the test moves: when a line comes, what
// it says, and that a short import says nothing.

#include "vx8importer/inventory/progress_meter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "products_log_capture.h"

namespace vx8importer {
namespace {

using std::chrono::seconds;
using testing::CaptureLog;

class ProgressMeterTest : public ::testing::Test {
 protected:
  ProgressMeter Meter() {
    return ProgressMeter([clock = clock_] { return *clock; }, seconds(5));
  }
  void Advance(seconds by) { *clock_ += by; }
  // `count` records, the clock standing still.
  static void Records(ProgressMeter& meter, int count) {
    for (int i = 0; i < count; ++i) meter.RecordDone();
  }

  std::shared_ptr<ProgressMeter::TimePoint> clock_ = std::make_shared<ProgressMeter::TimePoint>();
};

TEST_F(ProgressMeterTest, ShortImportLogsNothing) {
  ProgressMeter meter = Meter();
  auto log = CaptureLog([&] {
    meter.StartFile("/data/instance.json");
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
    meter.StartFile("/data/instance.json");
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
  EXPECT_EQ(log[1].entry["records"], 192);
  EXPECT_EQ(log[1].entry["recordsPerSecond"], 192 / 11);
}

TEST_F(ProgressMeterTest, UploadLinesGiveBytesDoneOfTheTotal) {
  ProgressMeter meter = Meter();
  auto log = CaptureLog([&] {
    meter.StartFile("/data/group.json");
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
  EXPECT_FALSE(log[0].entry.contains("records"));
  EXPECT_EQ(log[1].entry["bytesDone"], 2500);
}

}  // namespace
}  // namespace vx8importer
