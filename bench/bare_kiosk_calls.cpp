/*
 * Prepares a generated QJ4 kiosk as BSON documents and sends them as one find followed by a list
 * of inserts. `Prepare` builds the device filter and the documents up front and moves them into a
 * record, so `Send` does nothing but driver calls. The record owns its documents but borrows its
 * collections from the calls object, which must therefore outlive it. The record type and the
 * platform document builder know nothing of the QJ4 collections, so other kiosk models can reuse
 * them with their own inserts.
 */
#include "bare_kiosk_calls.h"

#include <time.h>

#include <string>

#include <fmt/format.h>

#include "bare_bson.h"
#include "common/document/date_time.h"
#include "common/document/object_id.h"
#include "common/mongodb/collection_ops.h"
#include "common/mongodb/handles.h"
#include "commons/digestutil/sha256_hex.h"
#include "generated_values.h"

namespace bench {
namespace {

// A sub-document of text fields, all empty.
void AppendEmptyTexts(bson_t* doc, const char* key, std::initializer_list<const char*> fields) {
  // Even with no fields listed, the sub-document itself is written, so a reader finds the key
  // present.
  bson_t sub;
  bson_append_document_begin(doc, key, -1, &sub);
  for (const char* field : fields) AppendText(&sub, field, "");
  bson_append_document_end(doc, &sub);
}

// The licence terms as the QJ4 agent reads them. The generated values all
// stand plain in YAML; empty texts and the count are quoted.
std::string LicenceContent(const BenchKiosk& kiosk) {
  const KioskLicence& licence = kiosk.licence;
  // The expiration is in milliseconds and `time_t` counts seconds. `gmtime_r` splits it in UTC, so
  // the printed day does not depend on the machine's time zone.
  const time_t seconds = licence.expiration / 1000;
  tm day{};
  gmtime_r(&seconds, &day);
  std::string engines;
  // The comma goes before each engine once the text is non-empty, so "a" and "b" give "a,b" with
  // no trailing comma.
  for (const std::string& engine : licence.licensed_engines) engines += (engines.empty() ? "" : ",") + engine;
  // The date is written month first. `tm_mon` counts from 0 and `tm_year` from 1900, hence the
  // additions: 86400000 ms is 86400 s, giving month 0, day 2 and year 70, printed as 01/02/1970.
  return fmt::format(
      "product_id: {}\nproduct_name: {}\nlicensed_to: \"\"\nlicensed_engines: {}\ndeployment: {}\nserial: \"\"\n"
      "expiration: {:02}/{:02}/{:04}\nmax_agent_count: \"{}\"\n",
      licence.product_id, licence.product_name, engines, kiosk.deployment_id, day.tm_mon + 1, day.tm_mday,
      day.tm_year + 1900, licence.max_device_count);
}

// The field names and values must match those written by `Device`, or the find would miss a device
// that is already stored.
document::Bson DeviceFilter(const BenchKiosk& kiosk, std::string_view account) {
  document::Bson filter = document::NewBson();
  AppendText(filter.get(), "accountID", account);
  AppendText(filter.get(), "deviceID", kiosk.deployment_id);
  return filter;
}

// Yields one document per setting, tied to its device by `ownerID`, which holds the same
// deployment identifier as the device's `deviceID`.
document::Bson Setting(const BenchKiosk& kiosk, const KioskSetting& setting) {
  document::Bson doc = document::NewBson();
  AppendText(doc.get(), "ownerID", kiosk.deployment_id);
  AppendText(doc.get(), "ownerType", "device");
  AppendText(doc.get(), "vpackVersion", kiosk.vpack_version);
  AppendText(doc.get(), "pathID", setting.path_id);
  AppendText(doc.get(), "data", setting.data);
  AppendText(doc.get(), "sha256", setting.sha256);
  return doc;
}

document::Bson Device(const BenchKiosk& kiosk, std::string_view account, std::string_view licence_id) {
  document::Bson doc = document::NewBson();
  bson_t* d = doc.get();
  AppendText(d, "deviceID", kiosk.deployment_id);
  AppendText(d, "accountID", account);
  AppendText(d, "groupID", kiosk.group_id);
  AppendText(d, "licenseID", licence_id);
  AppendText(d, "deviceName", kiosk.name);
  AppendText(d, "hostName", kiosk.name);
  AppendEmptyTexts(d, "hardware",
                   {"versionID", "manufacturer", "modelName", "modelID", "serialNumber", "hardenedImageVersion"});
  AppendText(d, "agentVersion", kiosk.version);
  AppendText(d, "biosVersion", "");
  // These times are stored as BSON dates, while the platform document stores the same last-seen
  // and last-report values as plain 64-bit integers.
  BSON_APPEND_DATE_TIME(d, "firstSeen", kiosk.enrolled_at);
  BSON_APPEND_DATE_TIME(d, "lastSeen", kiosk.last_seen);
  BSON_APPEND_DATE_TIME(d, "lastReport", kiosk.last_reported);
  AppendText(d, "publicIP", kiosk.ip);
  bson_t health;
  bson_append_document_begin(d, "healthStatus", -1, &health);
  // The code shrinks to 32 bits when it fits, but the disk sizes below stay 64 bits wide whatever
  // their value.
  AppendInt(&health, "code", kiosk.status_code);
  // Written even without messages, as an empty array; the platform document leaves its message
  // field out in that case.
  AppendTexts(&health, "messages", kiosk.status_messages);
  BSON_APPEND_INT64(&health, "diskUsageMB", kiosk.disk_usage_mb);
  BSON_APPEND_INT64(&health, "diskTotalSpaceMB", kiosk.disk_total_mb);
  bson_append_document_end(d, &health);
  AppendEmptyTexts(d, "znCore", {"deploymentID", "version"});
  bson_t geo;
  bson_append_document_begin(d, "geoLocation", -1, &geo);
  AppendEmptyTexts(&geo, "country", {"name", "iso2Code"});
  AppendEmptyTexts(&geo, "coordinates", {"latitude", "longitude"});
  bson_append_document_end(d, &geo);
  BSON_APPEND_NULL(d, "networkAdapter");
  AppendText(d, "os", "");
  bson_t settings;
  bson_append_document_begin(d, "deviceSettings", -1, &settings);
  BSON_APPEND_BOOL(&settings, "inheritPolicy", InheritsGroupPolicy(kiosk.settings_status, kiosk.settings_type));
  bson_append_document_end(d, &settings);
  BSON_APPEND_NULL(d, "tags");
  return doc;
}

document::Bson Licence(const BenchKiosk& kiosk, std::string_view account, std::string_view licence_id) {
  // Built once and used for both fields below, so the stored digest is that of exactly the stored
  // text.
  const std::string content = LicenceContent(kiosk);
  document::Bson doc = document::NewBson();
  bson_t* d = doc.get();
  AppendText(d, "licenseID", licence_id);
  AppendText(d, "deviceID", kiosk.deployment_id);
  AppendText(d, "accountID", account);
  AppendText(d, "content", content);
  AppendText(d, "sha256", digestutil::Sha256Hex(content));
  AppendText(d, "licenseType", "byol");
  BSON_APPEND_DATE_TIME(d, "expiredAt", kiosk.licence.expiration);
  BSON_APPEND_INT64(d, "version", 1);
  // The clock is read while the record is being prepared, not when it is sent. Creation and update
  // time come from separate readings and may differ slightly.
  BSON_APPEND_DATE_TIME(d, "createdAt", document::DateTime::Now().UnixMilli());
  BSON_APPEND_DATE_TIME(d, "updatedAt", document::DateTime::Now().UnixMilli());
  return doc;
}

// The importer skips a device already stored: a find that must come back empty.
Status FindNoDevice(mongoc_collection_t* collection, const bson_t* filter) {
  bool found = false;
  // A failed find is passed on as it is, so it cannot be mistaken for the empty result that lets
  // the inserts go ahead.
  if (Status s = FindFirst(collection, filter, found); !s) return s;
  if (found) return Fail("find: the device is already stored");
  return {};
}

// Holds everything one kiosk's calls need. Sending leaves the record unchanged, but a second send
// stops at the find as long as the device from the first is still stored.
class BareKioskRecord final : public BareRecord {
 public:
  BareKioskRecord(mongoc_collection_t* devices, document::Bson device_filter, std::vector<KioskInsert> inserts)
      : devices_(devices), device_filter_(std::move(device_filter)), inserts_(std::move(inserts)) {}

  Status Send() const override {
    if (Status s = FindNoDevice(devices_, device_filter_.get()); !s) return s;
    for (const KioskInsert& insert : inserts_) {
      // A non-null `one` selects the single insert; otherwise the list goes out in one call. The
      // first failure returns at once, and inserts made before it are not undone.
      Status s = insert.one ? mongodb::InsertOne(insert.collection, *insert.one)
                            : mongodb::InsertMany(insert.collection, insert.list);
      if (!s) return s;
    }
    return {};
  }

 private:
  // Not owned: the collection must stay open for as long as the record may be sent. The same goes
  // for the collection pointers in `inserts_`.
  mongoc_collection_t* devices_;
  document::Bson device_filter_;
  std::vector<KioskInsert> inserts_;
};

class BareKioskCalls final : public BareCalls {
 public:
  explicit BareKioskCalls(const mongodb::Client& client)
      : devices_(client.Collection("pmp_device", "qj4_devices")),
        settings_(client.Collection("pmp_device", "qj4_vpacks")),
        licences_(client.Collection("pmp_device", "qj4_licenses")),
        platform_(client.Collection("vantor_console", "devices")) {}

  Result<std::unique_ptr<BareRecord>> Prepare(std::size_t index, unsigned fleet, std::string_view account) override {
    const BenchKiosk kiosk = GenerateKiosk(index, fleet);
    // Generated once per call and handed to the device, licence and platform documents, so the
    // three refer to the same licence.
    const std::string licence_id = document::ObjectId::Generate().Hex();
    std::vector<document::Bson> settings;
    for (const KioskSetting& setting : kiosk.settings) settings.push_back(Setting(kiosk, setting));
    std::vector<KioskInsert> inserts;
    // The push order is the send order: settings, device, licence, platform device. The raw
    // pointers stay valid only while this object keeps its handles.
    inserts.push_back({.collection = settings_.get(), .list = std::move(settings)});
    inserts.push_back({.collection = devices_.get(), .one = Device(kiosk, account, licence_id)});
    inserts.push_back({.collection = licences_.get(), .one = Licence(kiosk, account, licence_id)});
    inserts.push_back({.collection = platform_.get(), .one = PlatformDevice(kiosk, account, "kiosk", licence_id)});
    return KioskRecord(devices_.get(), DeviceFilter(kiosk, account), std::move(inserts));
  }

 private:
  mongodb::CollectionHandle devices_;   // pmp_device.qj4_devices
  mongodb::CollectionHandle settings_;  // pmp_device.qj4_vpacks
  mongodb::CollectionHandle licences_;  // pmp_device.qj4_licenses
  mongodb::CollectionHandle platform_;  // vantor_console.devices
};

}  // namespace

std::unique_ptr<BareCalls> OpenBareKioskCalls(const mongodb::Client& client) {
  return std::make_unique<BareKioskCalls>(client);
}

std::unique_ptr<BareRecord> KioskRecord(mongoc_collection_t* devices, document::Bson device_filter,
                                        std::vector<KioskInsert> inserts) {
  return std::make_unique<BareKioskRecord>(devices, std::move(device_filter), std::move(inserts));
}

document::Bson PlatformDevice(const BenchKiosk& kiosk, std::string_view account, std::string_view device_type,
                              std::string_view licence_id) {
  document::Bson doc = document::NewBson();
  bson_t* d = doc.get();
  AppendText(d, "account_id", account);
  AppendText(d, "deviceID", kiosk.deployment_id);
  AppendText(d, "deviceName", kiosk.name);
  AppendText(d, "deviceType", device_type);
  AppendText(d, "productType", kiosk.product_type);
  AppendText(d, "groupID", kiosk.group_id);
  AppendText(d, "version", kiosk.version);
  AppendText(d, "localIP", kiosk.ip);
  BSON_APPEND_INT64(d, "lastSeen", kiosk.last_seen);
  BSON_APPEND_INT64(d, "lastReport", kiosk.last_reported);
  // The numeric code is stored as text here, so 2 becomes "2", unlike the integer code in the
  // device documents.
  AppendText(d, "healthStatus", std::to_string(kiosk.status_code));
  // The key is left out instead of being stored empty, so a caller with no licence identifier
  // passes an empty text.
  if (!licence_id.empty()) AppendText(d, "licenseID", licence_id);
  if (!kiosk.status_messages.empty()) AppendTexts(d, "healthStatusMessage", kiosk.status_messages);
  BSON_APPEND_NULL(d, "tags");
  return doc;
}

}  // namespace bench
