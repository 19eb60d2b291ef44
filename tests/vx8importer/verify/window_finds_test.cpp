#include "vx8importer/verify/window_finds.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/document/bson.h"
#include "common/mongodb/collection_ops.h"
#include "verify_store_test.h"
#include "vx8importer/verify/document_links.h"

// A window of records whose devices and platform records are read with one
// find per collection finds, for every record, what the record's own finds
// find: the same differences, in the same order, whatever the store holds.

namespace vx8importer {
namespace {

using ::testing::ElementsAreArray;

constexpr const char* kDatabase = "window_test";

// One record's documents: a device and its platform record, each found by
// the account and the device's identifier (`id` as JSON: a text, or null for
// a record without one).
struct Record {
  document::Bson device_filter;
  document::Bson device;
  document::Bson platform_filter;
  document::Bson platform;

  explicit Record(const std::string& id)
      : device_filter(Bson(R"({"account_id": "a", "deviceId": )" + id + "}")),
        device(Bson(R"({"account_id": "a", "deviceId": )" + id + R"(, "name": "lobby"})")),
        platform_filter(Bson(R"({"account_id": "a", "deviceID": )" + id + "}")),
        platform(Bson(R"({"account_id": "a", "deviceID": )" + id + R"(, "model": "k1"})")) {}

  std::vector<PreparedDocument> Documents() const {
    return {
        {kDatabase, "devices", DocumentWrite::kInsert, device_filter.get(), device.get()},
        {kDatabase, "platform", DocumentWrite::kInsert, platform_filter.get(), platform.get()},
    };
  }
};

struct Case {
  const char* name;
  std::vector<std::pair<const char*, std::string>> stored;  // collection, document
  std::vector<std::string> window;                          // the records' `id`s, in file order
  std::vector<std::string> differences;                     // of the whole window, in record order
  std::size_t settled;                                      // filters the window's finds settled
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class WindowFindsTest : public VerifyStoreTest<::testing::TestWithParam<Case>> {
 protected:
  void SetUp() override {
    ASSERT_NE(client_, nullptr);
    for (const char* collection : {"devices", "platform"}) {
      Status cleared = mongodb::DeleteMany(client_->Collection(kDatabase, collection).get(), *Bson("{}"));
      ASSERT_TRUE(cleared) << cleared.error().message();
    }
    for (const auto& [collection, json] : GetParam().stored) {
      Status inserted = mongodb::InsertOne(client_->Collection(kDatabase, collection).get(), *Bson(json));
      ASSERT_TRUE(inserted) << inserted.error().message();
    }
  }

  // The differences of every record of the window, each compared with
  // `window` when given, otherwise with finds of its own.
  static std::vector<std::string> Compare(const std::vector<Record>& records, bool together, std::size_t& settled) {
    std::vector<std::shared_ptr<PlannedRecord>> plans;
    std::vector<const PreparedDocument*> identified;
    for (const Record& record : records) {
      plans.push_back(PlanRecordDocuments(record.Documents(), record.Documents(), RunWindow{}));
      std::vector<const PreparedDocument*> own = IdentifiedDocuments(*plans.back());
      identified.insert(identified.end(), own.begin(), own.end());
    }
    std::optional<WindowFinds> window;
    if (together) {
      Result<WindowFinds> read = WindowFinds::Read(*client_, identified);
      EXPECT_TRUE(read) << read.error().message();
      if (read) window.emplace(std::move(*read));
    }
    settled = window ? window->settled_count() : 0;
    std::vector<std::string> texts;
    for (const std::shared_ptr<PlannedRecord>& plan : plans) {
      Verification found;
      Status compared = CompareRecordDocuments(*client_, *plan, found, window ? &*window : nullptr);
      EXPECT_TRUE(compared) << compared.error().message();
      for (const Difference& difference : found.shown()) texts.push_back(difference.Text());
      texts.push_back(std::to_string(found.verified()) + " verified");
    }
    return texts;
  }
};

TEST_P(WindowFindsTest, FindsWhatEachRecordsOwnFindsFind) {
  const Case& c = GetParam();
  std::vector<Record> records;
  for (const std::string& id : c.window) records.emplace_back(id);
  std::size_t settled = 0;
  const std::vector<std::string> alone = Compare(records, false, settled);
  const std::vector<std::string> together = Compare(records, true, settled);
  EXPECT_THAT(alone, ElementsAreArray(c.differences));
  EXPECT_THAT(together, ElementsAreArray(alone));
  EXPECT_EQ(settled, c.settled);
}

const std::string kDevice1 = R"({"account_id": "a", "deviceId": "d-1", "name": "lobby"})";
const std::string kDevice2 = R"({"account_id": "a", "deviceId": "d-2", "name": "lobby"})";
const std::string kPlatform1 = R"({"account_id": "a", "deviceID": "d-1", "model": "k1"})";
const std::string kPlatform2 = R"({"account_id": "a", "deviceID": "d-2", "model": "k1"})";

INSTANTIATE_TEST_SUITE_P(
    Stores, WindowFindsTest,
    ::testing::Values(
        Case{"AllThere",
             {{"devices", kDevice1}, {"devices", kDevice2}, {"platform", kPlatform1}, {"platform", kPlatform2}},
             {R"("d-1")", R"("d-2")"},
             {"2 verified", "2 verified"},
             4},
        Case{"MissingAndDifferent",
             {{"devices", R"({"account_id": "a", "deviceId": "d-1", "name": "hall"})"}, {"platform", kPlatform1}},
             {R"("d-1")", R"("d-2")"},
             {"devices, account_id=a, deviceId=d-1: name", "1 verified", "devices, account_id=a, deviceId=d-2: missing",
              "platform, account_id=a, deviceID=d-2: missing", "0 verified"},
             4},
        // The first stored of two a filter picks is the one compared.
        Case{"Doubled",
             {{"devices", R"({"account_id": "a", "deviceId": "d-1", "name": "hall"})"},
              {"devices", kDevice1},
              {"devices", kDevice2},
              {"platform", kPlatform1},
              {"platform", kPlatform1},
              {"platform", kPlatform2}},
             {R"("d-1")", R"("d-2")"},
             {"devices, account_id=a, deviceId=d-1: name", "1 verified", "2 verified"},
             4},
        // Two records of one device, and one of another, share the answers.
        Case{"SharedKeys",
             {{"devices", kDevice1}, {"platform", kPlatform1}, {"platform", kPlatform2}},
             {R"("d-1")", R"("d-2")", R"("d-1")"},
             {"2 verified", "devices, account_id=a, deviceId=d-2: missing", "1 verified", "2 verified"},
             4},
        // Identifiers are told apart by letter case, as the store tells them.
        Case{"LetterCase",
             {{"devices", R"({"account_id": "a", "deviceId": "D-1", "name": "lobby"})"},
              {"platform", kPlatform1},
              {"platform", R"({"account_id": "a", "deviceID": "D-1", "model": "k1"})"}},
             {R"("d-1")", R"("D-1")"},
             {"devices, account_id=a, deviceId=d-1: missing", "1 verified", "2 verified"},
             4},
        // A null identifier matches a document without it by the store's
        // rules: that record finds its own.
        Case{"KeysMissing",
             {{"devices", R"({"account_id": "a", "name": "lobby", "deviceId": null})"},
              {"devices", kDevice1},
              {"platform", kPlatform1},
              {"platform", kPlatform2}},
             {"null", R"("d-1")", R"("d-2")"},
             {"platform, account_id=a, deviceID=null: missing", "1 verified", "2 verified",
              "devices, account_id=a, deviceId=d-2: missing", "1 verified"},
             4},
        // A stored array holding the identifier is matched by the store's
        // rules: the filters of that find are left to their own finds.
        Case{"ArrayAtTheKey",
             {{"devices", R"({"account_id": "a", "deviceId": ["d-9", "d-1"], "name": "lobby"})"},
              {"devices", kDevice2},
              {"platform", kPlatform1},
              {"platform", kPlatform2}},
             {R"("d-1")", R"("d-2")"},
             {"devices, account_id=a, deviceId=d-1: deviceId", "1 verified", "2 verified"},
             2}),
    [](const ::testing::TestParamInfo<Case>& each) { return std::string(each.param.name); });

}  // namespace
}  // namespace vx8importer
