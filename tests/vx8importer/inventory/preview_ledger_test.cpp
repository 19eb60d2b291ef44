// A preview's records meet what the records before them would have written:
// a second record of the same stored document finds the first, across the
// importers that share the ledger, while a real run leaves that to the store.

#include "vx8importer/inventory/preview_ledger.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/document/bson.h"

namespace vx8importer {
namespace {

// A record that looks for {"id": <id>} in <collection> and inserts it there,
// or, with <write> "upsert", only upserts it (as a scanning service's do).
struct Located final : PreparedRecord {
  std::vector<PreparedDocument> Documents() const override {
    const PreparedDocument lookup{.database = "db", .collection = collection, .filter = filter.get()};
    PreparedDocument written = lookup;
    written.document = filter.get();
    written.write = write == "upsert" ? DocumentWrite::kUpsert : DocumentWrite::kInsert;
    if (write == "upsert") return {written};
    return {lookup, written};
  }
  std::string collection;
  std::string write;
  document::Bson filter = document::NewBson();
};

// Every check passes (the store holds nothing); a record an earlier one
// would have written is skipped.
class LocatingImporter final : public TwoPhaseImporter<Located> {
 public:
  explicit LocatingImporter(Pass pass) : TwoPhaseImporter<Located>(pass) {}
  Result<VpackOutcome> ImportVpack(const std::string&, ProgressMeter&) override { return VpackOutcome{}; }

 private:
  Located PrepareRecord(RecordKind, const InventoryRecord& record) const override {
    Located prepared;
    prepared.collection = record.value("collection", "");
    prepared.write = record.value("write", "insert");
    BSON_APPEND_UTF8(prepared.filter.get(), "id", record.value("id", "").c_str());
    return prepared;
  }
  Result<RecordOutcome> Check(const Located&) const override { return RecordOutcome::kImported; }
  Result<RecordOutcome> Send(Located&) override { return RecordOutcome::kImported; }
  Result<RecordOutcome> AlreadyWritten(const Located&) const override { return RecordOutcome::kSkippedAsPresent; }
};

const char* Name(RecordOutcome outcome) {
  return outcome == RecordOutcome::kImported ? "imported" : outcome == RecordOutcome::kSkippedAsPresent ? "skipped" : "?";
}

TEST(PreviewLedger, ASecondRecordOfOneStoredDocumentFindsTheFirstOnAnyImporterSharingTheLedger) {
  const auto ledger = std::make_shared<PreviewLedger>();
  // Two importers, as two workers have.
  LocatingImporter first(Pass::kPreview);
  LocatingImporter second(Pass::kPreview);
  first.UsePreviewLedger(ledger);
  second.UsePreviewLedger(ledger);
  const struct {
    LocatingImporter* importer;
    InventoryRecord record;
    const char* outcome;
  } records[] = {
      {&first, {{"collection", "devices"}, {"id", "a"}}, "imported"},
      {&second, {{"collection", "devices"}, {"id", "a"}}, "skipped"},   // the same device, on the other worker
      {&first, {{"collection", "devices"}, {"id", "b"}}, "imported"},   // another device
      {&first, {{"collection", "groups"}, {"id", "a"}}, "imported"},    // the same keys in another collection
      {&first, {{"collection", "service"}, {"id", "s"}, {"write", "upsert"}}, "imported"},
      {&second, {{"collection", "service"}, {"id", "s"}, {"write", "upsert"}}, "imported"},  // rewritten in place
      {&first, {{"collection", "groups"}, {"id", "a"}}, "skipped"},
  };
  for (const auto& r : records) {
    SCOPED_TRACE(r.record.dump());
    const Result<RecordOutcome> outcome = r.importer->Import(*r.importer->Prepare(RecordKind::kInstance, r.record));
    ASSERT_TRUE(outcome) << outcome.error().message();
    EXPECT_STREQ(Name(*outcome), r.outcome);
  }
}

TEST(PreviewLedger, ARealRunLeavesItToTheStore) {
  LocatingImporter importer(Pass::kImport);
  importer.UsePreviewLedger(std::make_shared<PreviewLedger>());
  const InventoryRecord record = {{"collection", "devices"}, {"id", "a"}};
  for (int i = 0; i < 2; ++i) {
    const Result<RecordOutcome> outcome = importer.Import(*importer.Prepare(RecordKind::kInstance, record));
    ASSERT_TRUE(outcome) << outcome.error().message();
    EXPECT_EQ(*outcome, RecordOutcome::kImported) << "the real run's checks ask the store";
  }
}

}  // namespace
}  // namespace vx8importer
