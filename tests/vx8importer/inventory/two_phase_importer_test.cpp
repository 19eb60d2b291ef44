// The second phase of a two-phase importer: the checks, then the writes of
// a record the checks passed, unless built for a preview; and only what an
// importer of its own kind prepared.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "errors/error.h"
#include "vx8importer/inventory/product_importer.h"

namespace vx8importer {
namespace {

template <int Kind>
struct Marked final : PreparedRecord {
  std::vector<PreparedDocument> Documents() const override { return {}; }
  std::string name;
};

// Checks as told, and notes what it was asked.
template <int Kind>
class MarkingImporter final : public TwoPhaseImporter<Marked<Kind>> {
 public:
  MarkingImporter(Pass pass, Result<RecordOutcome> checked) : TwoPhaseImporter<Marked<Kind>>(pass), checked_(checked) {}
  Result<VpackOutcome> ImportVpack(const std::string&, ProgressMeter&) override { return VpackOutcome{}; }
  mutable std::vector<std::string> asked;  // Check is const

 private:
  Marked<Kind> PrepareRecord(RecordKind, const InventoryRecord& record) const override {
    Marked<Kind> prepared;
    prepared.name = record.value("name", "");
    return prepared;
  }
  Result<RecordOutcome> Check(const Marked<Kind>& prepared) const override {
    asked.push_back("check " + prepared.name);
    return checked_;
  }
  Result<RecordOutcome> Send(Marked<Kind>& prepared) override {
    asked.push_back("send " + prepared.name);
    return RecordOutcome::kImported;
  }
  Result<RecordOutcome> checked_;
};

TEST(TwoPhaseImporterTest, WritesOnlyARecordItsChecksPassedAndOnlyWhenImporting) {
  const errors::Error refused("already there", errors::Kind::kAlreadyExists);
  const struct Case {
    const char* name;
    Pass pass;
    Result<RecordOutcome> checked;
    std::vector<std::string> asked;
  } cases[] = {
      {"import", Pass::kImport, RecordOutcome::kImported, {"check r", "send r"}},
      {"preview", Pass::kPreview, RecordOutcome::kImported, {"check r"}},
      {"skipped", Pass::kImport, RecordOutcome::kSkippedAsPresent, {"check r"}},
      {"refused", Pass::kImport, Fail(refused), {"check r"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MarkingImporter<1> importer(c.pass, c.checked);
    const std::shared_ptr<PreparedRecord> prepared = importer.Prepare(RecordKind::kInstance, {{"name", "r"}});
    EXPECT_TRUE(importer.asked.empty()) << "preparing asks nothing";
    const Result<RecordOutcome> outcome = importer.Import(*prepared);
    EXPECT_EQ(importer.asked, c.asked);
    ASSERT_EQ(outcome.has_value(), c.checked.has_value());
    if (outcome) {
      EXPECT_EQ(*outcome, *c.checked);
    } else {
      EXPECT_TRUE(errors::Is(outcome.error(), refused));
    }
  }
}

TEST(TwoPhaseImporterTest, RefusesWhatAnImporterOfAnotherKindPrepared) {
  const MarkingImporter<1> preparer(Pass::kImport, RecordOutcome::kImported);
  MarkingImporter<2> importer(Pass::kImport, RecordOutcome::kImported);
  const std::shared_ptr<PreparedRecord> prepared = preparer.Prepare(RecordKind::kInstance, {{"name", "r"}});
  const Result<RecordOutcome> outcome = importer.Import(*prepared);
  ASSERT_FALSE(outcome);
  EXPECT_TRUE(errors::Is(outcome.error(), ErrPreparedElsewhere));
  EXPECT_TRUE(importer.asked.empty());
}

}  // namespace
}  // namespace vx8importer
