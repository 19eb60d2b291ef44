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

// The summary's text names the file, the line and the reason, never what the
// record holds, while the log line's error still gives the whole message.
TEST(FailedRecords, TextNamesWhereAndWhyButNothingTheRecordHolds) {
  const InventoryRecord typed = {{"productType", "ZNCORE"}, {"deploymentId", "dep-123"}, {"token", "s3cret"}};
  const InventoryRecord untyped = {{"token", "s3cret"}};
  const struct {
    const char* name;
    RecordKind kind;
    const InventoryRecord* record;
    errors::Error failure;
    std::string text;
    std::string error;
  } cases[] = {
      {"an importer's failure", RecordKind::kInstance, &typed, errors::Error("boom"), "instance.json:17: boom", "boom"},
      {"no product type, wrapped", RecordKind::kInstance, &untyped,
       errors::Wrap("import", ProductTypeRequired(RecordKind::kInstance, "map[token:s3cret]")),
       "instance.json:17: productType is required in instance",
       "import: productType is required in instance: map[token:s3cret]"},
      {"no product type, instance", RecordKind::kInstance, &untyped,
       ProductTypeRequired(RecordKind::kInstance, "map[token:s3cret]"),
       "instance.json:17: productType is required in instance",
       "productType is required in instance: map[token:s3cret]"},
      {"no product type, group", RecordKind::kGroup, &untyped, ProductTypeRequired(RecordKind::kGroup, "map[token:s3cret]"),
       "group.json:17: productType is required in group", "productType is required in group: map[token:s3cret]"},
      {"a line that is not a record", RecordKind::kInstance, nullptr, errors::Error("invalid JSON"),
       "instance.json:17: invalid JSON", "invalid JSON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FailedRecord failed = FailedRecordAt(c.kind, 17, c.record, c.failure);
    EXPECT_EQ(failed.Text(), c.text);
    EXPECT_EQ(failed.error, c.error);
  }
  EXPECT_EQ(FailedRecordAt(RecordKind::kInstance, 17, &typed, errors::Error("boom")).deployment_id, "dep-123")
      << "the log line's fields lost the deployment";
}

}  // namespace
}  // namespace vx8importer
