// The backup's JSON records as they land: the lines of "settings.json" and
// "certificate.json" read into their settings records, and an inventory line
// read into every service and kiosk record, converted into the documents the
// importers store, and each stored form encoded, read back and encoded again
// to the very same bytes.

#include <bson/bson.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/backuprecord/reader.h"
#include "common/document/codec.h"
#include "fuzz/require.h"
#include "vx8importer/inventory/inventory_record.h"
#include "vx8importer/product/kiosk_common/backup_records.h"
#include "vx8importer/product/kiosk_common/conversions.h"
#include "vx8importer/product/kiosk_v2/conversions.h"
#include "vx8importer/product/scanning/mapper.h"
#include "vx8importer/product/zncore/importer.h"
#include "vx8importer/product/znicap/importer.h"
#include "vx8importer/settings/vx8_settings_records.h"

namespace {

// Proves the round trip by comparing two encodings, not two records: R needs no equality operator,
// and bson_equal compares the raw bytes, so a field that changes its type or its place counts as a
// difference too.
template <document::Record R>
void RequireStoredFormRoundTrip(const R& record) {
  // A record that cannot be encoded is no finding, as nothing would be stored for it. Once this
  // first encoding has succeeded, a failure to decode or to encode again aborts the run.
  auto encoded = document::Encode(record);
  if (!encoded) return;
  auto decoded = document::Decode<R>(**encoded);
  fuzz::Require(decoded.has_value(), "a stored document does not read back");
  auto again = document::Encode(*decoded);
  fuzz::Require(again.has_value(), "a document read back does not encode");
  fuzz::Require(bson_equal(encoded->get(), again->get()), "a document read back encodes differently");
}

// Takes the conversions that can fail: a failed one leaves nothing to check and is passed over.
// The dereferenced value is a plain R, so the call lands in the overload above.
template <document::Record R>
void RequireStoredFormRoundTrip(const Result<R>& record) {
  if (record) RequireStoredFormRoundTrip(*record);
}

// The line carries no sign of being an instance or a group, so the record is tried as both.
// Neither attempt depends on the other, and one that fails just skips its block.
void ServiceRecords(const vx8importer::InventoryRecord& record) {
  if (auto instance = scanning::NewVx8Instance(record)) {
    // The one parsed instance is converted once per variant, since both the stored form and the
    // product type passed on below depend on it.
    for (const scanning::ServiceVariant* variant : {&zncore::kVariant, &znicap::kVariant}) {
      auto stored = scanning::ToVx10Instance(*instance, *variant);
      RequireStoredFormRoundTrip(stored);
      // The result is dropped: this conversion is only run for crashes, and only on a stored form
      // that exists.
      if (stored) (void)scanning::ToServiceInstance(*stored, variant->product_type);
    }
    RequireStoredFormRoundTrip(scanning::ToVx10License(*instance));
    RequireStoredFormRoundTrip(scanning::ToInstancePolicy(*instance));
  }
  if (auto group = scanning::NewVX8Group(record)) {
    auto stored = scanning::ToVx10Group(*group);
    RequireStoredFormRoundTrip(stored);
    if (stored) (void)scanning::ToServiceGroup(*stored, "ZNCORE");
    // Both policy forms are built from the same group, so each input covers the two.
    for (auto form : {scanning::GroupPolicyForm::kWithDefaultFlag, scanning::GroupPolicyForm::kFromInstance}) {
      RequireStoredFormRoundTrip(scanning::ToGroupPolicy(*group, form));
    }
  }
}

// Conversions run in chains here: the kiosk gives the qj5 and qj4 forms, and each of these gives
// its own Vantor device. Every link is checked for its round trip, the groups below likewise.
void KioskRecords(const vx8importer::InventoryRecord& record) {
  if (auto kiosk = kiosk_common::NewVX8Kiosk(record)) {
    (void)kiosk_common::InheritsGroupPolicy(*kiosk);
    const kiosk_common::VX10QJ5 qj5 = kiosk_common::ToVX10QJ5(*kiosk);
    RequireStoredFormRoundTrip(qj5);
    RequireStoredFormRoundTrip(kiosk_common::ToVantorDevice(qj5));
    const kiosk_v2::QJ4DeviceAndLicense qj4 = kiosk_v2::ToVX10QJ4AndQj4License(*kiosk);
    RequireStoredFormRoundTrip(qj4.Device);
    // The licence is optional, so it is dereferenced only when the kiosk yielded one.
    if (qj4.License) RequireStoredFormRoundTrip(*qj4.License);
    RequireStoredFormRoundTrip(kiosk_v2::ToVantorDevice(qj4.Device));
  }
  if (auto group = kiosk_common::NewVX8Group(record)) {
    const kiosk_common::VX10QJ5Group qj5 = kiosk_common::ToVX10Qj5Group(*group);
    RequireStoredFormRoundTrip(qj5);
    RequireStoredFormRoundTrip(kiosk_common::ToVantorGroup(qj5));
    const kiosk_v2::VX10QJ4Group qj4 = kiosk_v2::ToVX10Qj4Group(*group);
    RequireStoredFormRoundTrip(qj4);
    RequireStoredFormRoundTrip(kiosk_v2::ToVantorGroup(qj4));
  }
}

}  // namespace

// The input is not null-terminated, so its length comes from `size` alone. The settings decoders
// each get the raw line whatever the others made of it, and their results are dropped.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);

  (void)backuprecord::Decode<vx8importer::VX8RegcodeSettings>(line);
  (void)backuprecord::Decode<vx8importer::VX8SMTPSettings>(line);
  (void)backuprecord::Decode<vx8importer::VX8ServerSettings>(line);
  (void)backuprecord::Decode<vx8importer::VX8Certificate>(line);

  // A line that is no inventory record ends the run normally; the conversions need a decoded one.
  auto record = vx8importer::DecodeInventoryRecord(line);
  if (!record) return 0;
  ServiceRecords(*record);
  KioskRecords(*record);
  return 0;
}
