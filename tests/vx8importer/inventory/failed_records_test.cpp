// The failed records a run's summary lists: the first ones in file order,
// however the workers hand them in, and how many there were in all.

#include "vx8importer/inventory/failed_records.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vx8importer {
namespace {

FailedRecord At(RecordKind kind, std::uint64_t line) {
  return FailedRecord{.kind = kind, .line = line, .error = std::to_string(line)};
}

std::vector<std::string> Places(const FailedRecords& records) {
  std::vector<std::string> places;
  for (const FailedRecord& record : records.first()) {
    places.push_back(std::string(InventoryFileName(record.kind)) + ":" + std::to_string(record.line));
  }
  return places;
}

TEST(FailedRecords, KeepsTheFirstInFileOrderFromWorkersThatFinishInAnyOrder) {
  // Two workers' shares: one has the even lines of instance.json, the other
  // the odd ones and a group, each in its own order.
  FailedRecords even;
  FailedRecords odd;
  for (std::uint64_t line = 40; line >= 2; line -= 2) even.Add(At(RecordKind::kInstance, line));
  odd.Add(At(RecordKind::kGroup, 1));
  for (std::uint64_t line = 1; line <= 39; line += 2) odd.Add(At(RecordKind::kInstance, line));

  FailedRecords all;
  all.Merge(odd);
  all.Merge(even);

  EXPECT_EQ(all.count(), 41u);
  ASSERT_EQ(all.first().size(), FailedRecords::kMaxListed);
  const std::vector<std::string> places = Places(all);
  EXPECT_EQ(places.front(), "instance.json:1");
  EXPECT_EQ(places.back(), "instance.json:20");
  EXPECT_THAT(places, ::testing::Not(::testing::Contains("group.json:1"))) << "groups come after every instance";
}

TEST(FailedRecords, TextNamesWhatIsKnown) {
  const struct {
    FailedRecord record;
    std::string text;
  } cases[] = {
      {{RecordKind::kInstance, 17, "ZNCORE", "dep-123", "boom"}, "instance.json:17 ZNCORE dep-123: boom"},
      {{RecordKind::kGroup, 3, "QJ5", "", "refused"}, "group.json:3 QJ5: refused"},
      {{RecordKind::kInstance, 9, "", "", "invalid JSON"}, "instance.json:9: invalid JSON"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.record.Text(), c.text);
}

}  // namespace
}  // namespace vx8importer
