// A kiosk device or group whose import ended between its writes, against the
// MongoDB stand-in: the next run removes, by the keys the journal of the
// records in flight holds, what it left, and imports it afresh, leaving the
// store as one clean run leaves it. A device stored completely is skipped as
// before, a group stored completely refused.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "kiosk_samples.h"
#include "kiosk_store.h"
#include "scratch_dir.h"
#include "stored_kiosks.h"
#include "vx8importer/inventory/records_in_flight.h"
#include "vx8importer/product/kiosk_v2/device_models.h"
#include "vx8importer/run/unfinished_records.h"

namespace kiosk_v2 {
namespace {

using kioskstore::json;
using kioskstore::With;
using vx8importer::RecordOutcome;
using vx8importer::RecordsInFlight;

constexpr const char* kRoot = "65f0a1b2c3d4e5f60718293a";

// Every collection a kiosk device's or group's import writes, as
// "<database>.<collection>".
constexpr const char* kWritten[] = {
    "pmp_device.qj4_vpacks", "pmp_device.qj4_devices",           "pmp_device.qj4_licenses",
    "pmp_device.policies",   "pmp_device.policy_configurations", "pmp_device.qj5s",
    "pmp_device.qj4_groups", "pmp_device.groups",                "vantor_console.devices",
    "vantor_console.groups"};

// Which kind of inventory record a case imports.
enum class Kind { kDevice, kGroup };

class InterruptedRecordTest : public kioskstore::KioskImporterTest {
 protected:
  void SetUp() override {
    KioskImporterTest::SetUp();
    auto dir = testsupport::ScratchDir::Create("interrupted-record");
    ASSERT_TRUE(dir) << dir.error().message();
    dir_ = std::move(*dir);
  }

  // One run of `record`: the journal's unfinished records removed first,
  // then the record imported with the journal.
  Result<RecordOutcome> Run(Kind kind, const json& record) {
    auto journal = RecordsInFlight::Open(dir_->File("vx8importer.journal"));
    if (!journal) return Fail(journal.error());
    if (Status removed = vx8importer::RemoveUnfinishedRecords(**journal, mongo()); !removed) {
      return Fail(removed.error());
    }
    std::unique_ptr<vx8importer::ProductImporter> importer;
    if (record["productType"] == "QJ5") {
      importer = kiosk_common::NewDeviceImporter(kQJ5Devices, kRoot, mongo(), s3(), vx8importer::Pass::kImport,
                                                 journal->get());
    } else {
      importer = kiosk_common::NewDeviceImporter(kQJ4Devices, kRoot, mongo(), s3(), vx8importer::Pass::kImport,
                                                 journal->get());
    }
    return kind == Kind::kGroup ? ImportGroup(*importer, record) : ImportInstance(*importer, record);
  }

  std::map<std::string, std::size_t> Counts() const {
    std::map<std::string, std::size_t> counts;
    for (const std::string where : kWritten) {
      const std::string database = where.substr(0, where.find('.'));
      const std::string collection = where.substr(where.find('.') + 1);
      counts[where] = (database == "pmp_device" ? Kiosk(collection) : Platform(collection)).size();
    }
    return counts;
  }

  std::unique_ptr<testsupport::ScratchDir> dir_;
};

// Each write of a QJ4 and a QJ5 device and group refused in turn, as a run
// that died there would leave it: settings without a device or group, a
// device without its licence or platform device, a group without its
// platform group.
TEST_F(InterruptedRecordTest, TheNextRunLeavesTheStoreAsOneCleanRun) {
  const json qj4 = json::parse(kiosktest::kKioskRecord);
  const json qj5 = With(qj4, {{"productType", "QJ5"}});
  const json qj5_group = json::parse(kiosktest::kGroupRecord);
  const json qj4_group = With(qj5_group, {{"productType", "KIOSK"}});
  const struct {
    const char* name;
    Kind kind;
    const json& record;
    const char* refused;  // the insert that fails, "<database>.<collection>"
    // A second run's outcome once the record is stored completely; none:
    // refused as present.
    std::optional<RecordOutcome> again;
  } cases[] = {
      {"QJ4 device", Kind::kDevice, qj4, "pmp_device.qj4_devices", RecordOutcome::kSkippedAsPresent},
      {"QJ4 licence", Kind::kDevice, qj4, "pmp_device.qj4_licenses", RecordOutcome::kSkippedAsPresent},
      {"QJ4 platform device", Kind::kDevice, qj4, "vantor_console.devices", RecordOutcome::kSkippedAsPresent},
      {"QJ5 device", Kind::kDevice, qj5, "pmp_device.qj5s", RecordOutcome::kSkippedAsPresent},
      {"QJ5 platform device", Kind::kDevice, qj5, "vantor_console.devices", RecordOutcome::kSkippedAsPresent},
      {"QJ5 group policy configurations", Kind::kGroup, qj5_group, "pmp_device.policy_configurations",
       std::nullopt},
      {"QJ5 group", Kind::kGroup, qj5_group, "pmp_device.groups", std::nullopt},
      {"QJ5 platform group", Kind::kGroup, qj5_group, "vantor_console.groups", std::nullopt},
      {"QJ4 group policy configurations", Kind::kGroup, qj4_group, "pmp_device.qj4_vpacks", std::nullopt},
      {"QJ4 group", Kind::kGroup, qj4_group, "pmp_device.qj4_groups", std::nullopt},
      {"QJ4 platform group", Kind::kGroup, qj4_group, "vantor_console.groups", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    ASSERT_TRUE(Run(c.kind, c.record));
    const std::map<std::string, std::size_t> clean = Counts();

    SetUp();
    FailNext("insert", c.refused);
    ASSERT_FALSE(Run(c.kind, c.record));
    ASSERT_NE(Counts(), clean) << "the refused write left the store short";

    const Result<RecordOutcome> rerun = Run(c.kind, c.record);
    ASSERT_TRUE(rerun) << rerun.error().message();
    EXPECT_EQ(*rerun, RecordOutcome::kImported);
    EXPECT_EQ(Counts(), clean);

    // Stored completely now: the run after keeps it, and skips or refuses
    // the record.
    const Result<RecordOutcome> again = Run(c.kind, c.record);
    if (!c.again) {
      ASSERT_FALSE(again);
      EXPECT_EQ(again.error().kind(), errors::Kind::kAlreadyExists) << again.error().message();
    } else {
      ASSERT_TRUE(again) << again.error().message();
      EXPECT_EQ(*again, *c.again);
    }
    EXPECT_EQ(Counts(), clean);
  }
}

}  // namespace
}  // namespace kiosk_v2
